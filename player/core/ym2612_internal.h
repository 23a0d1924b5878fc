/* What the YM2612's files share inside the core: the envelope's scale, the rates, and the
 * steps between blocks. */
#ifndef LUTEBOX_YM2612_INTERNAL_H
#define LUTEBOX_YM2612_INTERNAL_H

#include "fm_tables.h"
#include "placement.h"
#include "ym2612.h"

#define YM2612_ENV_ONE 0x10000u /* one step of the 10.16 envelope */
#define YM2612_ENV_MAX ((uint32_t)FM_ATTENUATION_MAX * YM2612_ENV_ONE)
/* The output of the chip's 14-bit channel sum at the output's scale (YM2612_CHANNEL_PEAK at
 * the top): for the FM channels' sums and the DAC's bytes alike. */
static inline uint32_t output_level(int32_t sum) {
    return (uint32_t)((sum * 5) >> 5);
}

/* SSG-EG's cycles end half way down. */
#define YM2612_SSG_END (0x200u * YM2612_ENV_ONE)

/* An envelope rate from a register's rate (doubled, as the chip counts) and the key scaling:
 * 0 stops the envelope whatever the key, 63 is the fastest. */
static inline uint32_t ym2612_eg_rate(uint32_t doubled, uint32_t key_scale) {
    if (doubled == 0)
        return 0;
    uint32_t r = doubled + key_scale;
    return r > 63 ? 63 : r;
}

/* An operator's state, rates, key scaling or SSG-EG changed: the next block's step takes the
 * careful way and works the plain rise out again there, in fast memory, rather than the
 * register write doing it from the cartridge. */
static inline void ym2612_eg_changed(ym2612_op* o) {
    o->eg_until = 0;
}

/* The LFO's tremolo on a channel's operators that take it, in attenuation steps: AMS 0-3 shift
 * the LFO's 0-126 right by 8, 3, 1 or 0 (0, 1.4, 5.9 and 11.8 dB at the peak). */
static inline uint32_t ym2612_tremolo(const ym2612* y, const ym2612_channel* c) {
    return (uint32_t)y->lfo_am >> ((0x00010308u >> (8u * c->ams)) & 15u);
}

/* An operator's gain from its envelope, total level and its channel's `tremolo`. */
static inline void ym2612_set_gain(ym2612_op* o, uint32_t tremolo) {
    uint32_t att = o->env >> 16;
    if (o->ssg_inverted)
        att = (0x200u - att) & 0x3FFu;
    att += (uint32_t)o->tl << 3;
    if (o->am)
        att += tremolo;
    o->gain = fm_gain(att);
}

static inline void ym2612_update_gain(const ym2612* y, const ym2612_channel* c, ym2612_op* o) {
    ym2612_set_gain(o, ym2612_tremolo(y, c));
}

/* The LFO's vibrato on a channel's phase steps: the steps without it times 1 + depth * v,
 * v the LFO's triangle of 8 steps a quarter (-7 .. 7). */
static inline void ym2612_apply_vibrato(const ym2612* y, ym2612_channel* c) {
    /* Depth per FMS (0, 3.4, 6.7, 10, 14, 20, 40 and 80 cents at the peak): the fraction
     * 2^(cents / 1200) - 1 in units of 2^-19 / 7. */
    static const uint16_t depth[8] = {0, 147, 290, 434, 608, 870, 1751, 3542};
    int32_t v = 0;
    if (c->fms && y->lfo_on) {
        int32_t t = (int32_t)(y->lfo_pm & 7u);
        v = (y->lfo_pm & 8u) ? 7 - t : t;
        if (y->lfo_pm & 16u)
            v = -v;
    }
    int32_t factor = depth[c->fms] * v;
    for (uint32_t i = 0; i < 4; ++i) {
        ym2612_op* o = &c->op[i];
        /* Halved, the step fits a signed word: one signed multiply of words. */
        int32_t half = (int32_t)(o->base_step >> 1);
        o->step = o->base_step + (uint32_t)(int32_t)(((int64_t)half * factor) >> 18);
    }
}

/* Recomputes the phase steps and key scaling of channel `ci`'s operators. */
void ym2612_refresh_channel(ym2612* y, uint32_t ci);
/* The work between two blocks of samples: the LFO and the envelopes step, the gains follow. */
LUTEBOX_OVERLAY(ym2612) void ym2612_step_block(ym2612* y);

#endif
