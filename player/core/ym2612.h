/* Yamaha's YM2612 (OPN2), the Mega Drive's FM chip, rendered in software: six channels of four
 * operators with the eight algorithms, feedback, detune and multiple, the envelope generator
 * with its rate tables, key scaling and SSG-EG, the LFO's amplitude and pitch modulation,
 * channel 3's per-operator frequencies, stereo, and the DAC that replaces channel 6.
 *
 * The operators run at the output rate, not the chip's own (clock / 144): their phase steps are
 * scaled at each frequency write, so pitches stay exact at any rate. The envelopes and the LFO
 * move once per block of YM2612_BLOCK output samples by as many of the chip's envelope and LFO
 * steps as fall in it, which keeps their timing exact on average and their cost per sample
 * small.
 *
 * Ports of ym2612_write: 0 the registers of channels 1-3 and the chip's shared ones, 1 those of
 * channels 4-6, as the tune writes them (VGM commands 0x52 and 0x53). */
#ifndef LUTEBOX_YM2612_H
#define LUTEBOX_YM2612_H

#include <stdint.h>

#include "chip.h"
#include "placement.h"

#ifdef __cplusplus
extern "C" {
#endif

#define YM2612_BLOCK 32u

/* One channel's loudest output: the chip's 14-bit channel sum (+-8192) times 5/32. An FM
 * channel at full level is then 4/3 of an SN76489 channel's (on the Mega Drive it is two to
 * three times as loud); the chip's sum saturates at CHIP_FULL_SCALE, which three channels at
 * their peak together reach. */
#define YM2612_CHANNEL_PEAK 1280

enum { YM2612_EG_ATTACK = 0, YM2612_EG_DECAY, YM2612_EG_SUSTAIN, YM2612_EG_RELEASE };

typedef struct ym2612_op {
    uint32_t phase;     /* the sine's step in the top ten bits */
    uint32_t step;      /* phase added per output sample */
    uint32_t base_step; /* the same without the LFO's vibrato */
    uint32_t env;       /* attenuation, 10.16 fixed point: 0 loudest, 1023 silent */
    int32_t gain;       /* 0 .. 8192: the envelope, total level and LFO as a linear factor */
    uint8_t state;      /* YM2612_EG_... */
    uint8_t key;        /* keyed on */
    uint8_t dt, mul, tl, ks_shift, ar, d1r, d2r, rr, am, ssg;
    uint8_t ssg_inverted; /* SSG-EG: the envelope plays upside down */
    uint8_t ssg_held;     /* SSG-EG: the envelope holds where its cycle ended */
    uint8_t key_scale;    /* rate offset from the key code */
    uint16_t sustain;     /* attenuation at which the decay turns to sustain */
    /* The envelope's plain rise in its state, worked out by the first block after the state or
     * its registers change rather than every block: eg_rise attenuation (16.16) a tick while the
     * attenuation stays below eg_until (whole steps); from there, in the attack and after a
     * change (eg_until 0), the block's step takes the careful way. */
    uint16_t eg_until;
    uint32_t eg_rise;
} ym2612_op;

typedef struct ym2612_channel {
    ym2612_op op[4];     /* operators 1, 2, 3, 4 in the algorithms' order */
    int32_t feedback[2]; /* operator 1's last two outputs */
    uint16_t fnum;
    uint8_t block, key_code;
    uint8_t algorithm, feedback_shift; /* 0: no feedback */
    uint8_t ams, fms;
    uint32_t pan; /* CHIP_PAN_... bits, 0 muted */
} ym2612_channel;

typedef struct ym2612 {
    ym2612_channel ch[6];
    uint32_t step_scale;   /* phase step per output sample of one chip unit, 16.16 */
    uint32_t eg_ticks;     /* envelope ticks per block, 16.16 */
    uint32_t eg_fraction;  /* envelope ticks carried between blocks, below one (16 bits) */
    uint32_t eg_counter;   /* the envelope generator's tick count */
    uint32_t lfo_steps[8]; /* LFO steps per block at each LFO rate, 16.16 */
    uint32_t lfo_position; /* LFO step (0 .. 127) in bits 16-22 */
    uint8_t lfo_on, lfo_rate, lfo_am, lfo_pm;
    uint8_t vibrato_pm; /* the LFO step the channels' vibrato last followed */
    uint8_t block_left; /* output samples until the envelopes step again */
    uint8_t ch3_special;
    uint8_t dac_on;
    /* The DAC's level: dac.now as the last write left it, and per sample of the buffer where the
     * engine sets the levels as the tune writes them (dac.filled covers the render call). */
    chip_dac dac;
    /* No FM channel sounded at the last look and nothing changed since: render skips them
     * (their phases stand still, which no one hears; a key on starts them from 0). */
    uint8_t fm_quiet;
    /* Channels whose operators' steps and key scaling wait for the next render call or key on
     * (bit per channel): a driver loading an instrument writes a dozen registers of a channel at
     * once, each of which would work them all out again (ym2612_refresh_pending). */
    uint8_t refresh_pending;
    uint8_t latch;        /* frequency high byte, taken when the low byte is written */
    uint8_t ch3_latch;    /* the same for channel 3's per-operator frequencies */
    uint16_t ch3_fnum[3]; /* channel 3's operators 3, 1, 2 in special mode (0xA8-0xAA) */
    uint8_t ch3_block[3];
} ym2612;

/* flags: none. */
void ym2612_reset(void* chip, uint32_t clock, uint32_t flags, uint32_t rate);
void ym2612_set_rate(void* chip, uint32_t old_rate, uint32_t new_rate);
/* Works out the channels whose registers changed since (see refresh_pending). In ROM: the
 * render calls it only when a write has left some. */
LUTEBOX_COLD void ym2612_refresh_pending(ym2612* y);
/* Writes are few beside the samples: their code stays out of fast memory. */
void ym2612_write(void* chip, uint8_t port, uint8_t reg, uint8_t value);
LUTEBOX_OVERLAY(ym2612) void ym2612_render(void* chip, chip_frame* out, uint32_t samples);

extern const chip_ops ym2612_ops;

/* Operators that reach the output in each algorithm, bit n for operator n + 1. */
extern const uint8_t ym2612_carriers[8];

#ifdef __cplusplus
}
#endif

#endif
