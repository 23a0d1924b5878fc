#include "opn.h"

#include "ym2612_internal.h"

const chip_ops opn_ops = {opn_reset, opn_write, opn_render};

/* The prescaler by its selection (2 at reset; 0x2D sets bit 1, 0x2E bit 0, 0x2F clears both):
 * master clocks to an FM sample, and the SSG's divider, its clock as the AY-3-8910 core counts
 * it (a tone's period is 16 of them a step) being the master clock * 2 / that. The YM2608 and
 * YM2610 divide both by two more; the YM2610 keeps the reset setting. */
#define PRESCALER_RESET 2u
static const uint8_t fm_divider[4] = {24, 24, 72, 36};
static const uint8_t ssg_divider[4] = {1, 1, 4, 2};
/* The YM2612 core counts 144 master clocks to an FM sample: the clock it is given is scaled to
 * that. */
#define CORE_CLOCKS_PER_SAMPLE 144u

uint32_t opn_fm_channels(uint8_t kind) {
    switch (kind) {
        case OPN_YM2203:
            return 0x07u;
        case OPN_YM2610:
            return 0x36u; /* channels 1 and 4 (0 and 3 counted from 0) are not on the chip */
        default:
            return 0x3Fu;
    }
}

void opn_reset(void* chip, uint32_t clock, uint32_t flags, uint32_t rate) {
    opn* o = (opn*)chip;
    uint8_t kind = (uint8_t)(flags & 0xFFu);
    uint8_t ssg_flags = (uint8_t)(flags >> 8);
    o->kind = kind <= OPN_YM2610B ? kind : OPN_YM2203;
    o->prescaler = PRESCALER_RESET;
    const uint32_t extra = o->kind == OPN_YM2203 ? 1u : 2u;
    uint64_t fm_clock =
        (uint64_t)clock * CORE_CLOCKS_PER_SAMPLE / (fm_divider[PRESCALER_RESET] * extra);
    uint32_t ssg_clock = (uint32_t)((uint64_t)clock * 2u / (ssg_divider[PRESCALER_RESET] * extra));
    ym2612_reset(&o->fm, fm_clock > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)fm_clock, 0, rate);
    ay8910_reset(&o->ssg, ssg_clock, AY_FLAGS(AY_TYPE_YM2149, ssg_flags) | AY_HALF_LEVEL, rate);
}

void opn_set_rate(void* chip, uint32_t old_rate, uint32_t new_rate) {
    opn* o = (opn*)chip;
    ym2612_set_rate(&o->fm, old_rate, new_rate);
    ay8910_set_rate(&o->ssg, old_rate, new_rate);
}

/* A ratio applied to one of the YM2612 core's rates (16.16). */
static uint32_t scaled(uint32_t value, uint32_t mul, uint32_t div) {
    uint64_t v = (uint64_t)value * mul / div;
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)v;
}

/* A new prescaler selection: the FM's steps, envelope and LFO rates and the SSG's clock scale
 * by the change of their dividers, the notes playing now included. A tune sets it once, if at
 * all, so the divisions here cost nothing that matters. */
static void set_prescaler(opn* o, uint32_t selection) {
    uint32_t old = o->prescaler;
    if (o->kind == OPN_YM2610 || o->kind == OPN_YM2610B || selection == old)
        return;
    o->prescaler = (uint8_t)selection;
    ym2612* y = &o->fm;
    /* Samples a second go up as the clocks to a sample go down. */
    const uint32_t mul = fm_divider[old], div = fm_divider[selection];
    y->step_scale = scaled(y->step_scale, mul, div);
    y->eg_ticks = scaled(y->eg_ticks, mul, div);
    for (uint32_t i = 0; i < 8; ++i)
        y->lfo_steps[i] = scaled(y->lfo_steps[i], mul, div);
    for (uint32_t ci = 0; ci < 6; ++ci)
        ym2612_refresh_channel(y, ci);
    ay8910_scale_clock(&o->ssg, ssg_divider[old], ssg_divider[selection]);
}

/* A write to the shared FM registers: those of the YM2612 that the chip lacks go nowhere. */
static void write_shared(opn* o, uint8_t reg, uint8_t value) {
    switch (reg) {
        case 0x22: /* the LFO */
            if (o->kind == OPN_YM2203)
                return;
            break;
        case 0x28: {
            /* Key on: channels 0-2 in bits 0-1 (3 is none), bit 2 for 3-5 where there are six. */
            uint32_t ci = (value & 3u) + ((value & 4u) ? 3u : 0u);
            if (o->kind == OPN_YM2203)
                value &= (uint8_t)~4u;
            else if ((value & 3u) != 3u && !(opn_fm_channels(o->kind) >> ci & 1u))
                return;
            break;
        }
        case 0x2A: /* the YM2612's DAC */
        case 0x2B:
            return;
        case 0x2D:
            set_prescaler(o, o->prescaler | 2u);
            return;
        case 0x2E:
            set_prescaler(o, o->prescaler | 1u);
            return;
        case 0x2F:
            set_prescaler(o, 0);
            return;
        default:
            break;
    }
    ym2612_write(&o->fm, 0, reg, value);
}

void opn_write(void* chip, uint8_t port, uint8_t reg, uint8_t value) {
    opn* o = (opn*)chip;
    if (port == 0 && reg < 0x10) {
        ay8910_write(&o->ssg, 0, reg, value);
        return;
    }
    if (reg < 0x20 || (port != 0 && reg < 0x30)) /* rhythm and ADPCM */
        return;
    if (reg < 0x30) {
        write_shared(o, reg, value);
        return;
    }
    if (o->kind == OPN_YM2203 && (port != 0 || (reg & 0xFC) == 0xB4))
        return; /* one port; no stereo or LFO sensitivity */
    ym2612_write(&o->fm, port, reg, value);
}

/* Each part adds its own output: the FM's saturates at CHIP_FULL_SCALE as the YM2612's does, and
 * the SSG's stays within half of it. No work per sample here, so this stays out of fast memory,
 * which has no room for it. */
void opn_render(void* chip, chip_frame* out, uint32_t samples) {
    opn* o = (opn*)chip;
    ym2612_render(&o->fm, out, samples);
    ay8910_render(&o->ssg, out, samples);
}
