#include "ym2612_internal.h"

const chip_ops ym2612_ops = {ym2612_reset, ym2612_write, ym2612_render};

/* The chip computes one sample of every operator each 144 clocks, and steps its envelopes
 * every third of those samples. */
#define CLOCKS_PER_SAMPLE 144u
#define SAMPLES_PER_EG_TICK 3u

/* Register slots (+0, +4, +8, +C) hold operators 1, 3, 2, 4. */
static const uint8_t slot_operator[4] = {0, 2, 1, 3};

/* Detune in the chip's frequency units by key code, for detune 1-3 (4-7 subtract it). */
static const uint8_t detune_table[3][32] = {
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2,
     2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2,  2,  3,  3,  3,  4,  4,  4,  5,
     5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2,  2,  3,  3,  3,  4,  4,  4,  5,  5,  6,  6,  7,
     8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22}};

/* LFO: chip samples per step (128 steps a cycle) at each rate of register 0x22. */
static const uint8_t lfo_divider[8] = {108, 77, 71, 67, 62, 44, 8, 5};

void ym2612_reset(void* chip, uint32_t clock, uint32_t flags, uint32_t rate) {
    ym2612* y = (ym2612*)chip;
    (void)flags;
    *y = (ym2612){0};
    if (rate == 0)
        rate = 1;
    /* One chip frequency unit is 1/2^20 of a cycle per chip sample; the phase has 32 bits and
     * the units arrive doubled (see op_step). */
    uint64_t scale = ((uint64_t)clock << 27) / ((uint64_t)CLOCKS_PER_SAMPLE * rate);
    y->step_scale = scale > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)scale;
    uint64_t block_clocks = (uint64_t)YM2612_BLOCK * clock << 16;
    uint64_t ticks = block_clocks / ((uint64_t)CLOCKS_PER_SAMPLE * SAMPLES_PER_EG_TICK * rate);
    y->eg_ticks = ticks > 0x00FF0000u ? 0x00FF0000u : (uint32_t)ticks;
    for (int i = 0; i < 8; ++i) {
        uint64_t steps = block_clocks / ((uint64_t)CLOCKS_PER_SAMPLE * lfo_divider[i] * rate);
        y->lfo_steps[i] = steps > 0x00FF0000u ? 0x00FF0000u : (uint32_t)steps;
    }
    for (int c = 0; c < 6; ++c) {
        y->ch[c].pan = CHIP_PAN_BOTH;
        for (int o = 0; o < 4; ++o) {
            ym2612_op* op = &y->ch[c].op[o];
            op->env = YM2612_ENV_MAX;
            op->state = YM2612_EG_RELEASE;
            op->ks_shift = 3;
            op->tl = 127;
            ym2612_eg_changed(op);
        }
    }
    y->dac.now = 0x80;
    y->dac.filled = 0;
    y->dac.pos = 0;
}

/* The key code: the block and the F-number's top bits, which key scaling and detune use. */
static inline uint32_t key_code(uint32_t fnum, uint32_t block) {
    uint32_t top = fnum >> 7;
    uint32_t note = top >= 9 ? 3u : top == 8 ? 2u : top == 7 ? 1u : 0u;
    return (block << 2) | note;
}

/* An operator's phase step per output sample for an F-number and block. */
static uint32_t op_step(const ym2612* y, const ym2612_op* o, uint32_t fnum, uint32_t block) {
    uint32_t kc = key_code(fnum & 0x7FFu, block);
    uint32_t units = (fnum << block) >> 1;
    if (o->dt & 3) {
        uint32_t d = detune_table[(o->dt & 3) - 1][kc];
        units = (o->dt & 4) ? units - d : units + d;
    }
    units &= 0x1FFFFu;
    /* Multiple 0 halves the frequency: count in half units. */
    uint32_t halves = o->mul ? units * o->mul * 2u : units;
    return (uint32_t)(((uint64_t)halves * y->step_scale) >> 16);
}

/* ARM code on the GBA, though it stays in ROM: its 64-bit products are one instruction each
 * there, a library call each in Thumb code, and a tune's every note comes through here. */
#ifdef __arm__
__attribute__((target("arm")))
#endif
void ym2612_refresh_channel(ym2612* y, uint32_t ci) {
    ym2612_channel* c = &y->ch[ci];
    for (uint32_t i = 0; i < 4; ++i) {
        ym2612_op* o = &c->op[i];
        uint32_t fnum = c->fnum, block = c->block;
        if (ci == 2 && y->ch3_special && i < 3) {
            /* 0xA9 sets operator 1, 0xAA operator 2, 0xA8 operator 3. */
            static const uint8_t source[3] = {1, 2, 0};
            fnum = y->ch3_fnum[source[i]];
            block = y->ch3_block[source[i]];
        }
        uint32_t kc = key_code(fnum, block);
        o->key_scale = (uint8_t)(kc >> o->ks_shift);
        o->base_step = op_step(y, o, fnum, block);
        ym2612_eg_changed(o);
    }
    ym2612_apply_vibrato(y, c);
    c->key_code = (uint8_t)key_code(c->fnum, c->block);
}

void ym2612_set_rate(void* chip, uint32_t old_rate, uint32_t new_rate) {
    ym2612* y = (ym2612*)chip;
    y->step_scale = chip_rescale(y->step_scale, old_rate, new_rate);
    uint32_t ticks = chip_rescale(y->eg_ticks, old_rate, new_rate);
    y->eg_ticks = ticks > 0x00FF0000u ? 0x00FF0000u : ticks;
    for (int i = 0; i < 8; ++i) {
        uint32_t steps = chip_rescale(y->lfo_steps[i], old_rate, new_rate);
        y->lfo_steps[i] = steps > 0x00FF0000u ? 0x00FF0000u : steps;
    }
    /* Every operator's step again from its registers, vibrato included. */
    y->refresh_pending = 0;
    for (uint32_t c = 0; c < 6; ++c)
        ym2612_refresh_channel(y, c);
}

static void key(ym2612* y, ym2612_channel* c, ym2612_op* o, uint32_t on) {
    if (on && !o->key) {
        o->phase = 0;
        o->state = YM2612_EG_ATTACK;
        o->ssg_inverted = (o->ssg & 8) ? (o->ssg >> 2) & 1u : 0u;
        o->ssg_held = 0;
        if (ym2612_eg_rate(2u * o->ar, o->key_scale) >= 62) {
            o->env = 0;
            o->state = YM2612_EG_DECAY;
        }
    } else if (!on && o->key) {
        if (o->ssg_inverted)
            o->env = ((0x200u - (o->env >> 16)) & 0x3FFu) << 16;
        o->ssg_inverted = 0;
        o->ssg_held = 0;
        o->state = YM2612_EG_RELEASE;
    }
    o->key = (uint8_t)on;
    ym2612_eg_changed(o);
    ym2612_update_gain(y, c, o);
}

/* The channel's steps and key scaling are worked out once for all the writes that come before
 * its next render or key on. */
static inline void refresh_later(ym2612* y, uint32_t ci) {
    y->refresh_pending = (uint8_t)(y->refresh_pending | (1u << ci));
}

LUTEBOX_COLD void ym2612_refresh_pending(ym2612* y) {
    uint32_t pending = y->refresh_pending;
    y->refresh_pending = 0;
    for (; pending != 0; pending &= pending - 1)
        ym2612_refresh_channel(y, (uint32_t)__builtin_ctz(pending));
}

static void write_shared(ym2612* y, uint8_t reg, uint8_t value) {
    switch (reg) {
        case 0x22:
            y->lfo_on = (value >> 3) & 1u;
            y->lfo_rate = value & 7u;
            if (!y->lfo_on) {
                y->lfo_position = 0;
                y->lfo_am = 0;
                y->lfo_pm = 0;
            }
            for (uint32_t ci = 0; ci < 6; ++ci) /* vibrato starts or ends */
                if (y->ch[ci].fms)
                    refresh_later(y, ci);
            break;
        case 0x27: /* the timer bits do not change the sound */
            y->ch3_special = (value & 0xC0) != 0;
            refresh_later(y, 2);
            break;
        case 0x28: {
            uint32_t ci = value & 3u;
            if (ci == 3)
                break;
            ci += (value & 4) ? 3u : 0u;
            ym2612_channel* c = &y->ch[ci];
            /* A key on starts its attack at the key scaling of the frequency just written. */
            if (y->refresh_pending & (1u << ci)) {
                y->refresh_pending = (uint8_t)(y->refresh_pending & ~(1u << ci));
                ym2612_refresh_channel(y, ci);
            }
            for (uint32_t i = 0; i < 4; ++i)
                key(y, c, &c->op[i], (value >> (4 + i)) & 1u);
            break;
        }
        case 0x2A:
            y->dac.now = value;
            break;
        case 0x2B:
            y->dac_on = value >> 7;
            break;
        default:
            break;
    }
}

static void write_operator(ym2612* y, uint32_t ci, uint8_t reg, uint8_t value) {
    ym2612_channel* c = &y->ch[ci];
    ym2612_op* o = &c->op[slot_operator[(reg >> 2) & 3u]];
    switch (reg & 0xF0) {
        case 0x30:
            o->dt = (value >> 4) & 7u;
            o->mul = value & 15u;
            refresh_later(y, ci);
            break;
        case 0x40:
            o->tl = value & 0x7Fu;
            ym2612_update_gain(y, c, o);
            break;
        case 0x50:
            o->ks_shift = (uint8_t)(3u - (value >> 6));
            o->ar = value & 31u;
            refresh_later(y, ci);
            break;
        case 0x60:
            o->am = value >> 7;
            o->d1r = value & 31u;
            ym2612_eg_changed(o);
            break;
        case 0x70:
            o->d2r = value & 31u;
            ym2612_eg_changed(o);
            break;
        case 0x80: {
            uint32_t sl = value >> 4;
            o->sustain = (uint16_t)((sl == 15 ? 31u : sl) << 5);
            o->rr = value & 15u;
            ym2612_eg_changed(o);
            break;
        }
        default: /* 0x90 */
            o->ssg = value & 15u;
            ym2612_eg_changed(o);
            break;
    }
}

void ym2612_write(void* chip, uint8_t port, uint8_t reg, uint8_t value) {
    ym2612* y = (ym2612*)chip;
    if (reg != 0x2A || port != 0)
        y->fm_quiet = 0;
    if (reg < 0x30) {
        if (port == 0)
            write_shared(y, reg, value);
        return;
    }
    uint32_t ci = reg & 3u;
    if (ci == 3)
        return;
    if (reg < 0xA0) {
        write_operator(y, ci + (port ? 3u : 0u), reg, value);
        return;
    }
    uint32_t channel = ci + (port ? 3u : 0u);
    ym2612_channel* c = &y->ch[channel];
    switch (reg & 0xFC) {
        case 0xA0:
            c->fnum = (uint16_t)(((y->latch & 7u) << 8) | value);
            c->block = (y->latch >> 3) & 7u;
            refresh_later(y, channel);
            break;
        case 0xA4:
            y->latch = value & 0x3Fu;
            break;
        case 0xA8:
            if (port == 0) {
                y->ch3_fnum[ci] = (uint16_t)(((y->ch3_latch & 7u) << 8) | value);
                y->ch3_block[ci] = (y->ch3_latch >> 3) & 7u;
                refresh_later(y, 2);
            }
            break;
        case 0xAC:
            if (port == 0)
                y->ch3_latch = value & 0x3Fu;
            break;
        case 0xB0: {
            c->algorithm = value & 7u;
            uint32_t fb = (value >> 3) & 7u;
            c->feedback_shift = (uint8_t)(fb ? 12u + fb : 0u);
            break;
        }
        case 0xB4:
            c->pan = ((value & 0x80) ? CHIP_PAN_LEFT : 0u) | ((value & 0x40) ? CHIP_PAN_RIGHT : 0u);
            c->ams = (value >> 4) & 3u;
            c->fms = value & 7u;
            refresh_later(y, channel);
            break;
        default:
            break;
    }
}
