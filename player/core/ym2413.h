/* Yamaha's YM2413 (OPLL) rendered in software, and Konami's VRC7 with its own instruments:
 * nine channels of two operators (a modulator whose sine bends the phase of a carrier), each
 * playing one of 15 built-in instruments or the one the tune defines, with envelopes, the
 * tremolo and vibrato LFOs, and the rhythm mode that turns the last three channels into five
 * drums.
 *
 * The operators run at the output rate. Envelopes, key scaling and the LFOs are worked out
 * once per block of YM2413_BLOCK samples (with their timing exact across blocks), so the
 * sample loops only step phases, look up the sine and multiply. The blocks keep their own beat
 * across render calls, so that the output does not depend on how the time is cut into calls. */
#ifndef LUTEBOX_YM2413_H
#define LUTEBOX_YM2413_H

#include <stdint.h>

#include "chip.h"
#include "placement.h"
#include "ym2413_tables.h"

#ifdef __cplusplus
extern "C" {
#endif

/* reset flags: play the VRC7's instrument set (header bit 31 of the clock) and no rhythm. */
#define YM2413_FLAG_VRC7 1u

/* Most samples between two envelope updates. */
#define YM2413_BLOCK 64u

/* Envelope levels count 0.375 dB steps; 128 of them is silence. Kept with 16 fraction bits. */
#define YM2413_EG_MAX (127u << 16)

enum { YM2413_ATTACK, YM2413_DECAY, YM2413_SUSTAIN, YM2413_RELEASE, YM2413_OFF };

typedef struct ym2413_op {
    uint32_t phase;        /* one period is 2^32 */
    uint32_t inc;          /* phase a sample, without vibrato */
    int32_t gain;          /* amplitude this block: 4096 at 0 dB */
    uint32_t level;        /* envelope attenuation, YM2413_EG_MAX at the quietest */
    uint32_t attack_steps; /* progress to the next step of the attack, 16 fraction bits */
    uint8_t state;
    /* From the instrument: */
    uint8_t am, vib, sustained, ksr, mul2; /* mul2: twice the multiplier */
    uint8_t ksl, tl;                       /* tl in envelope steps */
    uint8_t ar, dr, sl, rr;
    uint8_t half; /* plays only the positive half of the sine */
    /* A key write moved it to another stage since the gains were last worked out: its new
     * stage runs from the write, over the rest of the block. */
    uint8_t fresh;
    /* From the instrument and the pitch: */
    uint8_t rks;       /* key scale of the rates */
    uint8_t rate;      /* of the envelope's present state, 0 .. 63 */
    uint16_t base_att; /* total and key scale level, envelope steps */
} ym2413_op;

typedef struct ym2413_channel {
    ym2413_op op[2];  /* modulator, carrier */
    int32_t fb1, fb2; /* the modulator's last two outputs, for the feedback */
    uint16_t fnum;    /* 9 bits */
    uint8_t block;    /* 3 bits */
    uint8_t key;      /* the channel's key-on bit */
    uint8_t sus;      /* the channel's sustain bit: slow release */
    uint8_t instrument;
    uint8_t volume;   /* 0 loudest .. 15, 3 dB steps */
    uint8_t feedback; /* 0 none, else the shift of the feedback term */
} ym2413_channel;

typedef struct ym2413 {
    ym2413_channel ch[9];
    uint8_t user[8];      /* registers 0x00-0x07 */
    uint8_t user_changed; /* since the channels playing it took it */
    uint16_t stale;       /* bit n: channel n's registers changed since it last played */
    uint8_t rhythm;       /* register 0x0E */
    uint8_t vrc7;
    uint32_t noise;            /* the rhythm's noise register */
    uint32_t inc_unit;         /* phase a sample per (F-number << block) * mul2, 16 fraction bits */
    uint32_t eg_base[4];       /* envelope rate steps, see ym2413.c */
    uint32_t am_phase, am_inc; /* tremolo: one period in 2^32 */
    uint32_t vib_phase, vib_inc;
    uint32_t am_level; /* this block's tremolo attenuation, envelope steps */
    int32_t vib_step;  /* this block's vibrato, -2 .. 2 */
    /* Blocks follow one another every YM2413_BLOCK samples from the reset, wherever render
     * calls begin and end: the samples of the block that plays still to come. */
    uint8_t block_left;
    /* A write since the block's gains were worked out: the rest of the block takes it in. */
    uint8_t written;
} ym2413;

void ym2413_reset(void* chip, uint32_t clock, uint32_t flags, uint32_t rate);
/* port 0; `reg` the register address, `value` what the tune writes to it. */
void ym2413_write(void* chip, uint8_t port, uint8_t reg, uint8_t value);
LUTEBOX_OVERLAY(ym2413) void ym2413_render(void* chip, chip_frame* out, uint32_t samples);

/* The registers written since the last render into the channels' instruments, pitches and
 * rates (the user instrument's bytes into the channels that play it). */
void ym2413_take_changes(ym2413* chip);

/* Steps every operator's envelope and the LFOs by `samples` and sets the gains the next
 * block plays with. With 0 samples, time stands but for the operators that a key write moved
 * since the last call: they step over the rest of the block (block_left samples), as the others
 * did at its start, and the writes reach the gains for the rest of the block. */
LUTEBOX_OVERLAY(ym2413) void ym2413_update(ym2413* chip, uint32_t samples);

extern const chip_ops ym2413_ops;

#ifdef __cplusplus
}
#endif

#endif
