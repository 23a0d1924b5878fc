#include "scc.h"

#include "chip_square.h"

const chip_ops scc_ops = {scc_reset, scc_write, scc_render};

/* Periods below this stop a channel. */
#define MIN_PERIOD 9

static inline void update_step(scc* s, scc_channel* c) {
    c->step = chip_ticks_to_time(s->unit, c->period + 1u);
}

void scc_reset(void* chip, uint32_t clock, uint32_t flags, uint32_t rate) {
    scc* s = (scc*)chip;
    (void)flags;
    *s = (scc){0};
    s->unit = chip_time_unit(clock, rate);
    for (int i = 0; i < 5; ++i) {
        update_step(s, &s->ch[i]);
        s->ch[i].left = s->ch[i].step;
    }
}

void scc_set_rate(void* chip, uint32_t old_rate, uint32_t new_rate) {
    scc* s = (scc*)chip;
    s->unit = s->unit * new_rate / old_rate;
    for (int i = 0; i < 5; ++i) {
        update_step(s, &s->ch[i]);
        s->ch[i].left = chip_rescale(s->ch[i].left, new_rate, old_rate);
    }
}

static inline void set_wave(scc_channel* c, uint8_t index, uint8_t value) {
    c->wave[index & 31] = (int8_t)value;
}

LUTEBOX_OVERLAY(scc) void scc_write(void* chip, uint8_t port, uint8_t reg, uint8_t value) {
    scc* s = (scc*)chip;
    switch (port) {
        case SCC_PORT_WAVE:
            if (reg >= 0x80)
                break;
            if (reg >= 0x60) /* the SCC's fourth and fifth channels share their wave */
                set_wave(&s->ch[4], reg, value);
            set_wave(&s->ch[reg >> 5], reg, value);
            break;
        case SCC_PORT_WAVE_PLUS:
            if (reg < 0xA0)
                set_wave(&s->ch[reg >> 5], reg, value);
            break;
        case SCC_PORT_PERIOD:
            if (reg < 10) {
                scc_channel* c = &s->ch[reg >> 1];
                c->period = (reg & 1) ? (uint16_t)((c->period & 0x0FF) | ((value & 15) << 8))
                                      : (uint16_t)((c->period & 0xF00) | value);
                /* A period write restarts the current step, not the wave. */
                update_step(s, c);
                c->left = c->step;
            }
            break;
        case SCC_PORT_VOLUME:
            if (reg < 5)
                s->ch[reg].volume = value & 15;
            break;
        case SCC_PORT_ENABLE:
            s->enable = value & 31;
            break;
        default:
            break;
    }
}

static inline int32_t wave_level(const scc_channel* c, uint32_t pos, int32_t gain) {
    return (c->wave[pos] * gain) >> 7;
}

/* Each output sample gets the average of the wave over the sample's time: between steps the
 * level holds, and a sample with steps in it adds each level for its share. A wave above the
 * Nyquist frequency plays its average. */
static inline void render_channel(scc_channel* c, int audible, chip_frame* out, uint32_t n) {
    if (c->period < MIN_PERIOD)
        return;
    uint32_t left = c->left, step = c->step, pos = c->pos;
    if (!audible) {
        uint32_t span = n * CHIP_ONE;
        while (left <= span) {
            pos = (pos + 1u) & 31u;
            left += step;
        }
        c->left = left - span;
        c->pos = (uint8_t)pos;
        return;
    }
    int32_t gain = c->volume * SCC_VOLUME_GAIN;
    if (step < CHIP_ONE / 16u) { /* 32 steps in less than two samples */
        int32_t sum = 0;
        for (int i = 0; i < 32; ++i)
            sum += c->wave[i];
        chip_fill_add(out, n, (uint32_t)((sum * gain / 32) >> 7) * CHIP_PAN_BOTH);
        return;
    }
    int32_t level = wave_level(c, pos, gain);
    if (step >= CHIP_ONE) {
        /* At most one step a sample: the sample mixes the old and new levels by their time. */
        for (;;) {
            if (chip_fill_to_edge(&out, &n, &left, (uint32_t)level * CHIP_PAN_BOTH))
                break;
            pos = (pos + 1u) & 31u;
            int32_t next = wave_level(c, pos, gain);
            int32_t mixed = next + (((level - next) * (int32_t)left) >> 16);
            *out++ += (uint32_t)mixed * CHIP_PAN_BOTH;
            level = next;
            left += step - CHIP_ONE;
            if (--n == 0)
                break;
        }
        c->left = left;
        c->pos = (uint8_t)pos;
        return;
    }
    for (;;) {
        if (chip_fill_to_edge(&out, &n, &left, (uint32_t)level * CHIP_PAN_BOTH))
            break;
        int32_t sum = 0;
        uint32_t at = 0;
        do {
            sum += level * (int32_t)(left - at);
            at = left;
            pos = (pos + 1u) & 31u;
            level = wave_level(c, pos, gain);
            left += step;
        } while (left <= CHIP_ONE);
        sum += level * (int32_t)(CHIP_ONE - at);
        *out++ += (uint32_t)(sum >> 16) * CHIP_PAN_BOTH;
        left -= CHIP_ONE;
        if (--n == 0)
            break;
    }
    c->left = left;
    c->pos = (uint8_t)pos;
}

LUTEBOX_OVERLAY(scc) void scc_render(void* chip, chip_frame* out, uint32_t samples) {
    scc* s = (scc*)chip;
    for (int i = 0; i < 5; ++i) {
        scc_channel* c = &s->ch[i];
        render_channel(c, ((s->enable >> i) & 1) && c->volume, out, samples);
    }
}
