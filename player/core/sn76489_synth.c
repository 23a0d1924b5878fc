#include "sn76489_synth.h"

#include "chip_square.h"

/* 960 * 10^(-k/10): 2 dB less per step, the last step off. */
const int16_t sn_synth_volume[16] = {960, 763, 606, 481, 382, 304, 241, 192,
                                     152, 121, 96,  76,  61,  48,  38,  0};

const chip_ops sn_synth_ops = {sn_synth_reset, sn_synth_write, sn_synth_render};

/* The chip counts at clock / 16: a tone flips every `period` counts; the noise register shifts
 * every second expiry of its own counter, so every 2 * 16 * rate clocks. */
#define TONE_TICKS 16u
#define NOISE_TICKS 32u

static inline uint32_t tone_half(const sn_synth* s, uint16_t period) {
    uint32_t n = period;
    if (n == 0)
        n = s->zero_is_400 ? 0x400 : 1;
    return chip_ticks_to_time(s->unit, TONE_TICKS * n);
}

static inline void update_noise_step(sn_synth* s) {
    static const uint16_t rates[3] = {0x10, 0x20, 0x40};
    uint32_t rate = (s->noise & 3) == 3 ? s->period[2] : rates[s->noise & 3];
    if (rate == 0)
        rate = s->zero_is_400 ? 0x400 : 1;
    s->noise_step = chip_ticks_to_time(s->unit, NOISE_TICKS * rate);
}

void sn_synth_reset(void* chip, uint32_t clock, uint32_t flags, uint32_t rate) {
    sn_synth* s = (sn_synth*)chip;
    *s = (sn_synth){0};
    s->unit = chip_time_unit(clock, rate);
    s->feedback = (uint16_t)(flags & 0xFFFF);
    if (s->feedback == 0)
        s->feedback = 0x0009;
    s->width = (uint8_t)(flags >> 16);
    if (s->width == 0 || s->width > 16)
        s->width = 16;
    s->zero_is_400 = (flags >> 24) & SN_FLAG_ZERO_IS_400;
    for (int c = 0; c < 4; ++c) {
        s->atten[c] = 15;
        s->pan[c] = CHIP_PAN_BOTH;
        s->left[c] = CHIP_ONE;
    }
    for (int c = 0; c < 3; ++c)
        s->half[c] = tone_half(s, 0);
    s->lfsr = 1u << (s->width - 1);
    update_noise_step(s);
}

void sn_synth_set_rate(void* chip, uint32_t old_rate, uint32_t new_rate) {
    sn_synth* s = (sn_synth*)chip;
    s->unit = s->unit * new_rate / old_rate;
    for (int c = 0; c < 3; ++c)
        s->half[c] = tone_half(s, s->period[c]);
    update_noise_step(s);
    for (int c = 0; c < 4; ++c)
        s->left[c] = chip_rescale(s->left[c], new_rate, old_rate);
}

static inline void set_register(sn_synth* s, uint8_t reg, uint8_t value, int latch_byte) {
    uint8_t channel = reg >> 1;
    if (reg & 1) {
        s->atten[channel] = value & 15;
        return;
    }
    if (channel == 3) {
        s->noise = value & 7;
        s->lfsr = 1u << (s->width - 1); /* any write to the noise register restarts it */
        update_noise_step(s);
        return;
    }
    uint16_t p = s->period[channel];
    p = latch_byte ? (uint16_t)((p & 0x3F0) | (value & 0x0F))
                   : (uint16_t)((p & 0x00F) | ((value & 0x3F) << 4));
    s->period[channel] = p;
    /* The counter runs on; the new period counts from the next flip. */
    s->half[channel] = tone_half(s, p);
    if (channel == 2 && (s->noise & 3) == 3)
        update_noise_step(s);
}

LUTEBOX_OVERLAY(sn76489) void sn_synth_write(void* chip, uint8_t port, uint8_t reg, uint8_t value) {
    sn_synth* s = (sn_synth*)chip;
    (void)reg;
    if (port == SN_PORT_STEREO) {
        for (int c = 0; c < 4; ++c)
            s->pan[c] = ((value >> (c + 4)) & 1 ? CHIP_PAN_LEFT : 0) |
                        ((value >> c) & 1 ? CHIP_PAN_RIGHT : 0);
        return;
    }
    if (value & 0x80) {
        s->latch = (value >> 4) & 7;
        set_register(s, s->latch, value, 1);
    } else {
        set_register(s, s->latch, value, 0);
    }
}

static inline uint32_t parity16(uint32_t x) {
    x ^= x >> 8;
    x ^= x >> 4;
    x ^= x >> 2;
    x ^= x >> 1;
    return x & 1u;
}

/* The noise register: shifts right, bit 0 is the output; the bit shifted in at the top is
 * the parity of the tapped bits (white) or the bit shifted out (periodic). */
static inline uint32_t noise_shift(uint32_t lfsr, uint32_t white, uint32_t taps, uint32_t top) {
    uint32_t in = white ? parity16(lfsr & taps) : (lfsr & 1u);
    return (lfsr >> 1) | (in << top);
}

LUTEBOX_OVERLAY(sn76489) static void render_noise(sn_synth* s, chip_frame* out, uint32_t n) {
    int32_t vol = sn_synth_volume[s->atten[3]];
    uint32_t pan = s->pan[3];
    uint32_t left = s->left[3];
    uint32_t step = s->noise_step;
    uint32_t lfsr = s->lfsr;
    uint32_t white = (s->noise >> 2) & 1u;
    uint32_t taps = s->feedback;
    uint32_t top = s->width - 1u;
    if (vol == 0 || pan == 0) {
        uint32_t span = n * CHIP_ONE;
        while (left <= span) {
            lfsr = noise_shift(lfsr, white, taps, top);
            left += step;
        }
        s->left[3] = left - span;
        s->lfsr = lfsr;
        return;
    }
    int32_t level = (lfsr & 1u) ? vol : -vol;
    for (;;) {
        if (chip_fill_to_edge(&out, &n, &left, (uint32_t)level * pan))
            break;
        int32_t sum = 0;
        uint32_t t = 0;
        do {
            sum += level * (int32_t)(left - t);
            t = left;
            lfsr = noise_shift(lfsr, white, taps, top);
            level = (lfsr & 1u) ? vol : -vol;
            left += step;
        } while (left <= CHIP_ONE);
        sum += level * (int32_t)(CHIP_ONE - t);
        *out++ += (uint32_t)(sum >> 16) * pan;
        left -= CHIP_ONE;
        if (--n == 0)
            break;
    }
    s->left[3] = left;
    s->lfsr = lfsr;
}

/* A tone above the output's Nyquist frequency plays its average: nothing for a square that
 * swings both ways. Periods 0 and 1 of the Sega chips hold the output high instead. */
LUTEBOX_OVERLAY(sn76489) static void render_tone(sn_synth* s, int c, chip_frame* out, uint32_t n) {
    int32_t vol = sn_synth_volume[s->atten[c]];
    uint32_t half = s->half[c];
    if (!s->zero_is_400 && s->period[c] <= 1) {
        chip_level_add(out, n, vol, s->pan[c]);
        return;
    }
    if (half < CHIP_ONE)
        return;
    chip_square sq = {s->left[c], s->high[c]};
    if (vol == 0 || s->pan[c] == 0)
        chip_square_skip(n, &sq, half, half);
    else
        chip_square_add(out, n, &sq, vol, -vol, half, half, s->pan[c]);
    s->left[c] = sq.left;
    s->high[c] = (uint8_t)sq.high;
}

LUTEBOX_OVERLAY(sn76489) void sn_synth_render(void* chip, chip_frame* out, uint32_t samples) {
    sn_synth* s = (sn_synth*)chip;
    for (int c = 0; c < 3; ++c)
        render_tone(s, c, out, samples);
    render_noise(s, out, samples);
}
