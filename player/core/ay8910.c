#include "ay8910.h"

#include "chip_square.h"

/* The AY's steps from voltages measured on a real chip (M. Westcott, 2001), the lowest one at
 * 0 and the highest at 2560. */
const int16_t ay8910_curve[16] = {0,   27,  39,  55,   80,   118,  163,  272,
                                  338, 554, 761, 1000, 1313, 1631, 2096, 2560};
/* 2560 * 2^(-(31 - k) / 4): 1.5 dB a step, as the YM2149's data sheet gives (3 dB per step
 * of the 16 fixed volumes); step 0 is silent. */
const int16_t ym2149_curve[32] = {0,   14,  17,  20,  24,   28,   34,   40,   48,   57,  67,
                                  80,  95,  113, 135, 160,  190,  226,  269,  320,  381, 453,
                                  538, 640, 761, 905, 1076, 1280, 1522, 1810, 2153, 2560};
/* The same halved: the SSG of the YM2203, YM2608 and YM2610 beside their FM. */
const int16_t ym2149_half_curve[32] = {0,   7,   8,   10,  12,  14,  17,  20,  24,   28,  33,
                                       40,  47,  56,  67,  80,  95,  113, 134, 160,  190, 226,
                                       269, 320, 380, 452, 538, 640, 761, 905, 1076, 1280};

const chip_ops ay8910_ops = {ay8910_reset, ay8910_write, ay8910_render};

/* Counts in clocks: a tone flips every 8 * period, the noise register shifts every
 * 16 * period, the envelope steps every 16 * period (AY, 16 steps) or 8 * period (YM, 32). */
#define TONE_TICKS 8u
#define NOISE_TICKS 16u

enum { R_NOISE = 6, R_MIXER = 7, R_LEVEL = 8, R_ENV_FINE = 11, R_ENV_COARSE = 12, R_SHAPE = 13 };
enum { SHAPE_HOLD = 1, SHAPE_ALTERNATE = 2, SHAPE_ATTACK = 4, SHAPE_CONTINUE = 8 };
#define LEVEL_ENVELOPE 0x10

/* Rendering goes in chunks, so the per-sample noise and envelope fit on the stack (1.25 KiB);
 * a chunk holds a whole buffer of the player's (304 samples), so a buffer without writes pays
 * the set-up of a chunk once. */
#define CHUNK 320u
/* A fraction of a sample that a signal is on: 0 .. FULL. */
#define FULL 256

/* Sets `n` entries to `value`, four a turn. */
static inline void fill(int16_t* out, uint32_t n, int32_t value) {
    const int16_t v = (int16_t)value;
    for (; n >= 4; n -= 4, out += 4) {
        out[0] = v;
        out[1] = v;
        out[2] = v;
        out[3] = v;
    }
    for (; n > 0; --n)
        *out++ = v;
}

static inline uint32_t ticks_time(const ay8910* a, uint32_t ticks) {
    return chip_ticks_to_time(a->unit, ticks);
}

static inline void update_tone(ay8910* a, int c) {
    uint32_t p = a->regs[2 * c] | (uint32_t)(a->regs[2 * c + 1] & 0x0F) << 8;
    a->tone_half[c] = ticks_time(a, TONE_TICKS * (p ? p : 1));
}

static inline void update_noise(ay8910* a) {
    uint32_t p = a->regs[R_NOISE] & 0x1F;
    a->noise_step = ticks_time(a, NOISE_TICKS * (p ? p : 1));
}

static inline void update_envelope(ay8910* a) {
    uint32_t p = a->regs[R_ENV_FINE] | (uint32_t)a->regs[R_ENV_COARSE] << 8;
    a->env_step = ticks_time(a, (a->env_steps == 32 ? 8u : 16u) * (p ? p : 1));
}

static inline void restart_envelope(ay8910* a) {
    a->env_pos = 0;
    a->env_up = (a->regs[R_SHAPE] & SHAPE_ATTACK) ? 1 : 0;
    a->env_holding = 0;
    a->env_level = a->env_up ? 0 : (uint8_t)(a->env_steps - 1);
    a->env_left = a->env_step;
}

void ay8910_reset(void* chip, uint32_t clock, uint32_t flags, uint32_t rate) {
    ay8910* a = (ay8910*)chip;
    *a = (ay8910){0};
    uint8_t type = (uint8_t)flags;
    a->ym = type >= AY_TYPE_YM2149;
    if (a->ym && ((flags >> 8) & AY_FLAG_YM_HALF_CLOCK))
        clock /= 2;
    a->unit = chip_time_unit(clock, rate);
    a->curve = !a->ym ? ay8910_curve : (flags & AY_HALF_LEVEL) ? ym2149_half_curve : ym2149_curve;
    a->env_steps = a->ym ? 32 : 16;
    a->regs[R_MIXER] = 0x3F; /* everything off until the tune says otherwise */
    a->rng = 1;
    for (int c = 0; c < 3; ++c) {
        update_tone(a, c);
        a->tone_left[c] = CHIP_ONE;
    }
    update_noise(a);
    a->noise_left = CHIP_ONE;
    update_envelope(a);
    restart_envelope(a);
    a->env_holding = 1; /* silent until the first shape write */
    a->env_level = 0;
}

void ay8910_scale_clock(ay8910* a, uint32_t mul, uint32_t div) {
    if (mul == 0 || div == 0)
        return;
    a->unit = a->unit * div / mul;
    for (int c = 0; c < 3; ++c)
        update_tone(a, c);
    update_noise(a);
    update_envelope(a);
}

void ay8910_set_rate(void* chip, uint32_t old_rate, uint32_t new_rate) {
    ay8910* a = (ay8910*)chip;
    /* Chip time is output samples: a clock's tick lasts more of them at a higher rate. */
    ay8910_scale_clock(a, old_rate, new_rate);
    for (int c = 0; c < 3; ++c)
        a->tone_left[c] = chip_rescale(a->tone_left[c], new_rate, old_rate);
    a->noise_left = chip_rescale(a->noise_left, new_rate, old_rate);
    a->env_left = chip_rescale(a->env_left, new_rate, old_rate);
}

LUTEBOX_OVERLAY(ay8910) void ay8910_write(void* chip, uint8_t port, uint8_t reg, uint8_t value) {
    ay8910* a = (ay8910*)chip;
    (void)port;
    if (reg >= 14)
        return;
    a->regs[reg] = value;
    if (reg < 6)
        update_tone(a, reg >> 1);
    else if (reg == R_NOISE)
        update_noise(a);
    else if (reg == R_ENV_FINE || reg == R_ENV_COARSE)
        update_envelope(a);
    else if (reg == R_SHAPE)
        restart_envelope(a);
}

/* One step of the envelope: along the ramp, and at its end hold, repeat or turn round. A
 * shape without CONTINUE ends at 0 whatever its direction. */
static inline void envelope_step(ay8910* a) {
    if (a->env_holding)
        return;
    uint8_t last = (uint8_t)(a->env_steps - 1);
    if (++a->env_pos < a->env_steps) {
        a->env_level = a->env_up ? a->env_pos : (uint8_t)(last - a->env_pos);
        return;
    }
    uint8_t shape = a->regs[R_SHAPE];
    if (!(shape & SHAPE_CONTINUE)) {
        a->env_holding = 1;
        a->env_level = 0;
    } else if (shape & SHAPE_HOLD) {
        a->env_holding = 1;
        a->env_level = (a->env_up ^ ((shape & SHAPE_ALTERNATE) ? 1 : 0)) ? last : 0;
    } else {
        if (shape & SHAPE_ALTERNATE)
            a->env_up ^= 1;
        a->env_pos = 0;
        a->env_level = a->env_up ? 0 : last;
    }
}

/* The envelope's level per sample, averaged over the sample. */
LUTEBOX_OVERLAY(ay8910) static void render_envelope(ay8910* a, int16_t* level, uint32_t n) {
    const int16_t* curve = a->curve;
    uint32_t left = a->env_left;
    const uint32_t step = a->env_step;
    int32_t now = curve[a->env_level];
    while (n > 0) {
        if (a->env_holding) {
            fill(level, n, now);
            return;
        }
        uint32_t run = chip_samples_before(left);
        if (run >= n) {
            fill(level, n, now);
            left -= n * CHIP_ONE;
            break;
        }
        fill(level, run, now);
        level += run;
        n -= run;
        left -= run * CHIP_ONE;
        int32_t sum = 0;
        uint32_t t = 0;
        do {
            sum += now * (int32_t)(left - t);
            t = left;
            envelope_step(a);
            now = curve[a->env_level];
            left += step;
        } while (left <= CHIP_ONE);
        sum += now * (int32_t)(CHIP_ONE - t);
        *level++ = (int16_t)(sum >> 16);
        left -= CHIP_ONE;
        --n;
    }
    a->env_left = left;
}

/* The envelope goes on while no channel listens, so it is where it should be when one does. */
LUTEBOX_OVERLAY(ay8910) static void skip_envelope(ay8910* a, uint32_t n) {
    if (a->env_holding)
        return;
    uint32_t span = n * CHIP_ONE;
    uint32_t left = a->env_left;
    while (left <= span && !a->env_holding) {
        envelope_step(a);
        left += a->env_step;
    }
    a->env_left = left > span ? left - span : a->env_step;
}

/* The noise register: 17 bits shifting right, bit 0 out, bit 0 xor bit 3 in at the top. */
static inline uint32_t noise_shift(uint32_t rng) {
    return (rng >> 1) | (((rng ^ (rng >> 3)) & 1u) << 16);
}

/* The share of the sample ahead that the noise output is high, 0 .. FULL, with the register
 * shifted past every shift that falls inside it. */
static inline __attribute__((always_inline)) int16_t noise_edges(uint32_t* left, uint32_t step,
                                                                 uint32_t* rng) {
    uint32_t high = 0, t = 0, l = *left, r = *rng;
    do {
        if (r & 1u)
            high += l - t;
        t = l;
        r = noise_shift(r);
        l += step;
    } while (l <= CHIP_ONE);
    if (r & 1u)
        high += CHIP_ONE - t;
    *left = l - CHIP_ONE;
    *rng = r;
    return (int16_t)(high >> 8);
}

/* How much of each sample the noise output is high, 0 .. FULL. */
LUTEBOX_OVERLAY(ay8910) static void render_noise(ay8910* a, int16_t* on, uint32_t n) {
    uint32_t left = a->noise_left;
    const uint32_t step = a->noise_step;
    uint32_t rng = a->rng;
    if (step < 4 * CHIP_ONE) {
        /* Shifts a sample or a few apart: the runs between them are too short to fill, so
         * sample by sample. */
        for (uint32_t i = 0; i < n; ++i) {
            if (left > CHIP_ONE) {
                on[i] = (rng & 1u) ? FULL : 0;
                left -= CHIP_ONE;
            } else {
                on[i] = noise_edges(&left, step, &rng);
            }
        }
        n = 0;
    }
    while (n > 0) {
        int32_t now = (rng & 1u) ? FULL : 0;
        uint32_t run = chip_samples_before(left);
        if (run >= n) {
            fill(on, n, now);
            left -= n * CHIP_ONE;
            break;
        }
        fill(on, run, now);
        on += run;
        n -= run;
        left -= run * CHIP_ONE;
        *on++ = noise_edges(&left, step, &rng);
        --n;
    }
    a->noise_left = left;
    a->rng = rng;
}

/* One sample of a channel that is on for `on` of FULL of it: it swings between plus and minus
 * half its level. */
static inline chip_frame mixed_sample(int32_t level, int32_t on) {
    return (uint32_t)((level * (2 * on - FULL)) >> 9) * CHIP_PAN_BOTH;
}

/* Adds samples `from` .. `to` of a channel whose tone stands at `tone` (0 .. FULL) all along,
 * gated by the noise when it listens to it, at the envelope's level or at a fixed one. Inlined
 * with a constant tone, so that each case is a loop of its own without a multiply it need not
 * make. */
static inline __attribute__((always_inline)) void mix_run(chip_frame* out, const int16_t* noise,
                                                          const int16_t* envelope, int32_t fixed,
                                                          int32_t tone, uint32_t from,
                                                          uint32_t to) {
    if (noise && envelope) {
        for (uint32_t i = from; i < to; ++i)
            out[i] += mixed_sample(envelope[i], (tone * noise[i]) >> 8);
    } else if (noise) {
        for (uint32_t i = from; i < to; ++i)
            out[i] += mixed_sample(fixed, (tone * noise[i]) >> 8);
    } else if (envelope) {
        for (uint32_t i = from; i < to; ++i)
            out[i] += mixed_sample(envelope[i], tone);
    } else if (from < to) {
        chip_fill_add(out + from, to - from, mixed_sample(fixed, tone));
    }
}

/* Any mix of tone, noise and envelope, in one pass: per sample, the channel is on while its
 * tone and its noise both are (a disabled one counts as always on). Between the tone's edges
 * the tone is wholly high or wholly low; a sample that holds an edge (at most one, as the tone
 * is below the Nyquist frequency) counts the tone by the fraction of the sample it is high. */
LUTEBOX_OVERLAY(ay8910)
static void render_mixed(ay8910* a, int c, chip_frame* out, uint32_t n, const int16_t* noise,
                         const int16_t* envelope, int32_t fixed) {
    /* A disabled tone counts as high all chunk long, and stands still. */
    const uint32_t tone_off = (a->regs[R_MIXER] >> c) & 1u;
    const uint32_t half = a->tone_half[c];
    if (!tone_off && half < CHIP_ONE) {
        mix_run(out, noise, envelope, fixed, FULL / 2, 0, n); /* above the Nyquist frequency */
        return;
    }
    uint32_t left = a->tone_left[c];
    uint32_t high = a->tone_high[c];
    uint32_t i = 0;
    for (;;) {
        uint32_t run = tone_off ? n : chip_samples_before(left);
        uint32_t end = run >= n - i ? n : i + run;
        if (high || tone_off)
            mix_run(out, noise, envelope, fixed, FULL, i, end);
        else
            mix_run(out, noise, envelope, fixed, 0, i, end);
        if (tone_off)
            return;
        if (end == n) {
            left -= (end - i) * CHIP_ONE;
            break;
        }
        left -= run * CHIP_ONE;
        i = end;
        int32_t on = (int32_t)((high ? left : CHIP_ONE - left) >> 8);
        if (noise)
            on = (on * noise[i]) >> 8;
        out[i] += mixed_sample(envelope ? envelope[i] : fixed, on);
        high ^= 1u;
        left += half - CHIP_ONE;
        if (++i == n)
            break;
    }
    a->tone_left[c] = left;
    a->tone_high[c] = (uint8_t)high;
}

LUTEBOX_OVERLAY(ay8910) static void render_chunk(ay8910* a, chip_frame* out, uint32_t n) {
    uint8_t mixer = a->regs[R_MIXER];
    int uses_noise = 0, uses_envelope = 0;
    for (int c = 0; c < 3; ++c) {
        if (!((mixer >> (c + 3)) & 1))
            uses_noise = 1;
        if (a->regs[R_LEVEL + c] & LEVEL_ENVELOPE)
            uses_envelope = 1;
    }
    int16_t noise[CHUNK], envelope[CHUNK];
    if (uses_noise)
        render_noise(a, noise, n);
    if (uses_envelope)
        render_envelope(a, envelope, n);
    else
        skip_envelope(a, n);

    for (int c = 0; c < 3; ++c) {
        uint8_t level_reg = a->regs[R_LEVEL + c];
        uint32_t tone_on = !((mixer >> c) & 1u);
        uint32_t noise_on = !((mixer >> (c + 3)) & 1u);
        uint32_t half = a->tone_half[c];
        if (level_reg & LEVEL_ENVELOPE) {
            render_mixed(a, c, out, n, noise_on ? noise : 0, envelope, 0);
            continue;
        }
        uint32_t v = level_reg & 15u;
        int32_t fixed = a->curve[a->ym ? 2 * v + 1 : v];
        if (noise_on) {
            render_mixed(a, c, out, n, noise, 0, fixed);
        } else if (!tone_on) {
            chip_level_add(out, n, fixed / 2, CHIP_PAN_BOTH);
        } else if (half >= CHIP_ONE) {
            chip_square sq = {a->tone_left[c], a->tone_high[c]};
            if (fixed == 0)
                chip_square_skip(n, &sq, half, half);
            else
                chip_square_add(out, n, &sq, fixed / 2, -(fixed / 2), half, half, CHIP_PAN_BOTH);
            a->tone_left[c] = sq.left;
            a->tone_high[c] = (uint8_t)sq.high;
        }
        /* A tone above the Nyquist frequency alone averages to nothing. */
    }
}

LUTEBOX_OVERLAY(ay8910) void ay8910_render(void* chip, chip_frame* out, uint32_t samples) {
    ay8910* a = (ay8910*)chip;
    while (samples > 0) {
        uint32_t n = samples < CHUNK ? samples : CHUNK;
        render_chunk(a, out, n);
        out += n;
        samples -= n;
    }
}
