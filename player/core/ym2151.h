/* Yamaha's YM2151 (OPM) rendered in software: eight channels of four sine operators in the
 * chip's eight connections, with feedback on the first operator, key code and key fraction
 * pitch, the two detunes and the multiple, the envelope generator with key scaling, the noise
 * generator on the last operator of channel 8, the LFO (saw, square, triangle, noise) with
 * amplitude and pitch depths, and each channel on the left, the right or both sides.
 *
 * It renders at the output rate directly: the operators' phases step by the output sample,
 * while the envelopes and the LFO move once per block of YM2151_BLOCK samples by the chip's
 * own counters, so their timing stays exact on average. The blocks keep their own beat across
 * render calls, so that the output does not depend on how the time is cut into calls. Timers
 * and the CT outputs make no sound and are ignored. */
#ifndef LUTEBOX_YM2151_H
#define LUTEBOX_YM2151_H

#include <stdint.h>

#include "chip.h"
#include "placement.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Envelopes, gains and the LFO hold for at most this many samples (1.8 ms at 18,157 Hz): the
 * work between two blocks costs about as much per channel as 16 samples of its operators, so
 * 16-sample blocks cost a quarter more CPU (player_cpu_bench). The ARM loops take a block's
 * buffers as one 128-byte line of 32 words each. */
#define YM2151_BLOCK 32

/* The envelope's stages, each with its own rate. */
enum { YM2151_ATTACK = 0, YM2151_DECAY, YM2151_SUSTAIN, YM2151_RELEASE };

/* Envelope attenuation runs from 0 (loudest) to this, 64 steps to a halving (0.094 dB each). */
#define YM2151_ENV_MAX 1023

/* Operators in the order of the register map: M1, M2, C1, C2. */
enum { YM2151_M1 = 0, YM2151_M2, YM2151_C1, YM2151_C2 };

typedef struct ym2151_op {
    uint32_t phase;    /* 2^32 to a cycle */
    uint32_t inc;      /* phase step per output sample, vibrato included */
    uint32_t base_inc; /* the same without vibrato */
    uint16_t env;      /* envelope attenuation */
    uint16_t gain;     /* linear gain for the block that renders, 32768 = full, 0 = silent */
    uint16_t sustain;  /* D1L as an attenuation */
    uint8_t stage;
    uint8_t key;     /* keyed on */
    uint8_t rate[4]; /* effective rate of each stage, key scaling included */
    /* The operator's registers as written: 0x40 DT1/MUL, 0x60 TL, 0x80 KS/AR, 0xA0 AMS-EN/D1R,
     * 0xC0 DT2/D2R, 0xE0 D1L/RR. */
    uint8_t reg[6];
} ym2151_op;

typedef struct ym2151_channel {
    ym2151_op op[4];
    int32_t fb[2];   /* the first operator's last two outputs */
    uint32_t pan;    /* packed pan multiplier from the RL bits */
    uint8_t connect; /* register 0x20: RL, FL, CON */
    uint8_t kc, kf;  /* key code, key fraction (bits 2-7) */
    uint8_t sens;    /* register 0x38: PMS, AMS */
    int16_t vibrato; /* the LFO's pitch offset in the incs now, 1/64 semitones */
    uint8_t idle;    /* every operator released to silence: the block skips the channel */
    /* A write may have moved its envelopes or levels: the next block works out every gain. */
    uint8_t dirty;
    /* A write moved its pitch, or its key code the rates: the next block works them out, once
     * for all the writes. */
    uint8_t pitch_dirty;
    uint8_t rates_dirty;
    uint16_t tremolo;   /* the LFO's attenuation in the gains now */
    uint32_t next_tick; /* the envelope tick of the next update of any of its operators */
} ym2151_channel;

typedef struct ym2151 {
    ym2151_channel ch[8];
    uint64_t step_unit; /* chip phase steps (1/16) to output phase steps, 16.16 */
    uint32_t eg_step;   /* envelope ticks per output sample, 16.16 */
    uint32_t eg_time;   /* fraction of the next tick */
    uint32_t eg_count;  /* envelope ticks since reset */
    uint32_t lfo_unit;  /* LFO counter steps per output sample per rate unit, 16.16 */
    uint32_t lfo_step;  /* LFO counter step per output sample; the top 8 bits are its place */
    uint32_t lfo_count;
    uint32_t noise_unit; /* noise clocks per output sample for a period of one, 16.16 */
    uint32_t noise_step; /* new noise values per output sample, 16.16 */
    uint32_t noise_time;
    uint32_t noise_lfsr;
    uint32_t lfo_lfsr; /* the LFO's noise waveform draws from its own register */
    uint8_t lfo_noise; /* the noise waveform's value at the LFO's place */
    uint8_t lfo_place; /* the LFO's place when lfo_noise was drawn */
    uint8_t lfrq, amd, pmd, wave, noise, test;
    uint8_t lfo_am; /* this block's LFO amplitude, depth applied: 0 .. 253 */
    int16_t lfo_pm; /* this block's LFO pitch, depth applied: -128 .. 127 */
    /* Blocks follow one another every YM2151_BLOCK samples from the reset, wherever render
     * calls begin and end: the samples of the block that plays still to come. */
    uint8_t block_left;
    /* A write since the block's work was done: the rest of the block takes it in. */
    uint8_t written;
} ym2151;

/* flags: none. */
void ym2151_reset(void* chip, uint32_t clock, uint32_t flags, uint32_t rate);
/* port unused; reg and value as the tune writes them to the chip's address and data ports. */
void ym2151_write(void* chip, uint8_t port, uint8_t reg, uint8_t value);
LUTEBOX_OVERLAY(ym2151) void ym2151_render(void* chip, chip_frame* out, uint32_t samples);

/* Moves the LFO and every envelope on by `samples` output samples and works out the gains
 * and pitches of the block that starts now: the render's work between two blocks. With 0
 * samples, time stands but for the attacks that key ons started since the last call, which
 * run over the rest of the block (block_left samples): the writes reach the gains and pitches
 * for the rest of the block. */
LUTEBOX_OVERLAY(ym2151) void ym2151_step_block(ym2151* s, uint32_t samples);

/* The channel's loudest carrier now: 0 silent .. 15 full, one step per 6 dB. */
unsigned ym2151_channel_level(const ym2151* s, unsigned channel);

extern const chip_ops ym2151_ops;

#ifdef __cplusplus
}
#endif

#endif
