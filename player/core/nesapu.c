#include "nesapu.h"

#include "chip_square.h"
#include "nesapu_mix.h"

const chip_ops nesapu_ops = {nesapu_reset, nesapu_write, nesapu_render};

/* Length counter loads, by the top five bits of the length register. */
static const uint8_t length_table[32] = {10, 254, 20,  2,  40, 4,  80, 6,  160, 8,  60,
                                         10, 14,  12,  26, 14, 12, 16, 24, 18,  48, 20,
                                         96, 22,  192, 24, 72, 26, 16, 28, 32,  30};
/* CPU cycles between two noise shifts and two DMC output bits (NTSC). */
static const uint16_t noise_periods[16] = {4,   8,   16,  32,  64,  96,   128,  160,
                                           202, 254, 380, 508, 762, 1016, 2034, 4068};
static const uint16_t dmc_periods[16] = {428, 380, 340, 320, 286, 254, 226, 214,
                                         190, 160, 142, 128, 106, 84,  72,  54};
/* Steps of a pulse's eight that are high, by duty; the fourth duty is the second inverted. */
static const uint8_t duty_high[4] = {1, 2, 4, 6};

/* The frame counter in CPU cycles: the first step comes 7457 cycles after a reset or a write
 * to $4017, and these are the distances from each step to the next, with what each step
 * clocks. */
#define FRAME_FIRST 7457u
enum { QUARTER = 1, HALF = 2 };
static const uint16_t frame4_delta[4] = {7456, 7458, 7458, 7458};
static const uint8_t frame4_kind[4] = {QUARTER, QUARTER | HALF, QUARTER, QUARTER | HALF};
static const uint16_t frame5_delta[5] = {7456, 7458, 7458, 7452, 7458};
static const uint8_t frame5_kind[5] = {QUARTER, QUARTER | HALF, QUARTER, 0, QUARTER | HALF};

/* Units of the two mixer tables' indices per channel level. */
#define PULSE_UNIT NESAPU_PULSE_UNIT
#define TRIANGLE_UNIT (3 * NESAPU_TND_UNIT)
#define NOISE_UNIT (2 * NESAPU_TND_UNIT)
#define DMC_UNIT NESAPU_TND_UNIT

/* Rendering goes in chunks, so the two mixer groups' sums fit on the stack. */
#define CHUNK 128u

/* One of the mixer's two inputs over a chunk: channels that hold one level all chunk long add
 * to `constant`; the others add per sample to `acc`, which is cleared when first needed. */
typedef struct mix_group {
    uint32_t* acc;
    uint32_t n;
    uint32_t constant;
    uint32_t used;
} mix_group;

static inline uint32_t* group_samples(mix_group* g) {
    uint32_t* acc = g->acc;
    if (!g->used) {
        g->used = 1;
        uint32_t n = g->n;
        for (; n >= 4; n -= 4, acc += 4)
            acc[0] = acc[1] = acc[2] = acc[3] = 0;
        for (; n > 0; --n)
            *acc++ = 0;
    }
    return g->acc;
}

/* A voice sounds at `level` (0 .. 15) in the span that renders. */
static inline void note_heard(nesapu* apu, unsigned voice, uint32_t level) {
    if (level > apu->heard[voice])
        apu->heard[voice] = (uint8_t)level;
}

static inline uint32_t cycles_time(const nesapu* apu, uint32_t cycles) {
    return chip_ticks_to_time(apu->unit, cycles);
}

/* --- pulses ------------------------------------------------------------------------------ */

static inline int32_t sweep_target(const nesapu_pulse* p, int which) {
    int32_t change = p->period >> (p->regs[1] & 7);
    if (p->regs[1] & 0x08) /* pulse 1 subtracts in ones' complement, pulse 2 in twos' */
        return (int32_t)p->period - change - (which == 0 ? 1 : 0);
    return (int32_t)p->period + change;
}

/* The sweep unit silences a pulse whose period is below 8 or would sweep past 0x7FF, whether
 * or not the sweep is on. */
static inline int pulse_muted(const nesapu_pulse* p, int which) {
    return p->period < 8 || sweep_target(p, which) > 0x7FF;
}

static inline void pulse_timing(nesapu* apu, nesapu_pulse* p) {
    uint32_t step = cycles_time(apu, 2u * (p->period + 1u));
    if (step > 0x0FFFFFFFu)
        step = 0x0FFFFFFFu; /* eight steps must fit: only clocks of a few kHz come near */
    uint32_t high = duty_high[p->regs[0] >> 6];
    p->step = step;
    p->high_len = high * step;
    p->low_len = (8u - high) * step;
}

static inline void write_pulse(nesapu* apu, int which, uint8_t reg, uint8_t value) {
    nesapu_pulse* p = &apu->pulse[which];
    p->regs[reg] = value;
    switch (reg) {
        case 0:
            pulse_timing(apu, p);
            break;
        case 1:
            p->sweep_reload = 1;
            break;
        case 2:
            p->period = (uint16_t)((p->period & 0x700) | value);
            pulse_timing(apu, p);
            break;
        case 3:
            p->period = (uint16_t)((p->period & 0x0FF) | ((value & 7) << 8));
            pulse_timing(apu, p);
            if (apu->enabled & (1u << which))
                p->length = length_table[value >> 3];
            p->env_start = 1;
            /* The sequencer restarts: one low step first (one high step for the fourth duty). */
            p->high = (p->regs[0] >> 6) == 3;
            p->left = p->step;
            break;
    }
}

LUTEBOX_OVERLAY(nesapu) static void render_pulse(nesapu* apu, int which, mix_group* g) {
    nesapu_pulse* p = &apu->pulse[which];
    uint32_t n = g->n;
    if (p->period < 8)
        return; /* silent; its timer's phase does not matter until it is heard */
    uint32_t volume = (p->regs[0] & 0x10) ? (p->regs[0] & 15u) : p->env_decay;
    int audible = (apu->enabled & (1u << which)) && p->length && !pulse_muted(p, which);
    chip_square sq = {p->left, p->high};
    if (audible && volume) {
        note_heard(apu, NESAPU_PULSE1 + (unsigned)which, volume);
        chip_square_add(group_samples(g), n, &sq, (int32_t)(volume * PULSE_UNIT), 0, p->high_len,
                        p->low_len, 1u);
    } else {
        chip_square_skip(n, &sq, p->high_len, p->low_len);
    }
    p->left = sq.left;
    p->high = sq.high;
}

LUTEBOX_OVERLAY(nesapu) static void sweep_clock(nesapu* apu, int which) {
    nesapu_pulse* p = &apu->pulse[which];
    uint8_t r = p->regs[1];
    if (p->sweep_divider == 0 && (r & 0x80) && (r & 7) && !pulse_muted(p, which)) {
        int32_t target = sweep_target(p, which);
        p->period = (uint16_t)(target < 0 ? 0 : target);
        pulse_timing(apu, p);
    }
    if (p->sweep_divider == 0 || p->sweep_reload) {
        p->sweep_divider = (r >> 4) & 7;
        p->sweep_reload = 0;
    } else {
        --p->sweep_divider;
    }
}

/* --- envelopes and counters --------------------------------------------------------------- */

LUTEBOX_OVERLAY(nesapu)
static void envelope_clock(uint8_t control, uint8_t* start, uint8_t* divider, uint8_t* decay) {
    uint8_t period = control & 15;
    if (*start) {
        *start = 0;
        *decay = 15;
        *divider = period;
    } else if (*divider == 0) {
        *divider = period;
        if (*decay)
            --*decay;
        else if (control & 0x20)
            *decay = 15;
    } else {
        --*divider;
    }
}

LUTEBOX_OVERLAY(nesapu) static void quarter_frame(nesapu* apu) {
    if (++apu->meter_quarters == 4) {
        apu->meter_quarters = 0;
        for (int i = 0; i < NESAPU_VOICES; ++i) {
            apu->held[i] = apu->heard[i];
            apu->heard[i] = 0;
        }
    }
    for (int i = 0; i < 2; ++i) {
        nesapu_pulse* p = &apu->pulse[i];
        envelope_clock(p->regs[0], &p->env_start, &p->env_divider, &p->env_decay);
    }
    nesapu_noise* nz = &apu->noise;
    envelope_clock(nz->regs[0], &nz->env_start, &nz->env_divider, &nz->env_decay);
    nesapu_triangle* t = &apu->triangle;
    if (t->linear_reload)
        t->linear = t->regs[0] & 0x7F;
    else if (t->linear)
        --t->linear;
    if (!(t->regs[0] & 0x80))
        t->linear_reload = 0;
}

LUTEBOX_OVERLAY(nesapu) static void half_frame(nesapu* apu) {
    for (int i = 0; i < 2; ++i) {
        nesapu_pulse* p = &apu->pulse[i];
        if (!(p->regs[0] & 0x20) && p->length)
            --p->length;
        sweep_clock(apu, i);
    }
    if (!(apu->triangle.regs[0] & 0x80) && apu->triangle.length)
        --apu->triangle.length;
    if (!(apu->noise.regs[0] & 0x20) && apu->noise.length)
        --apu->noise.length;
}

/* --- triangle ----------------------------------------------------------------------------- */

static inline int32_t triangle_level(uint32_t pos) {
    return (int32_t)(pos < 16 ? 15u - pos : pos - 16u) * TRIANGLE_UNIT;
}

/* The triangle steps only while both its counters run; stopped, it holds its level. Above the
 * output's Nyquist frequency it plays its average. */
LUTEBOX_OVERLAY(nesapu) static void render_triangle(nesapu* apu, mix_group* g) {
    nesapu_triangle* t = &apu->triangle;
    uint32_t n = g->n;
    int32_t level = triangle_level(t->pos);
    int running = t->length && t->linear;
    if (running && t->step < CHIP_ONE / 16u)
        level = 15 * TRIANGLE_UNIT / 2;
    if (!running || t->step < CHIP_ONE / 16u) {
        g->constant += (uint32_t)level;
        return;
    }
    note_heard(apu, NESAPU_TRIANGLE, 15);
    uint32_t* acc = group_samples(g);
    uint32_t left = t->left, step = t->step, pos = t->pos;
    for (;;) {
        if (chip_fill_to_edge(&acc, &n, &left, (uint32_t)level))
            break;
        int32_t sum = 0;
        uint32_t at = 0;
        do {
            sum += level * (int32_t)(left - at);
            at = left;
            pos = (pos + 1u) & 31u;
            level = triangle_level(pos);
            left += step;
        } while (left <= CHIP_ONE);
        sum += level * (int32_t)(CHIP_ONE - at);
        *acc++ += (uint32_t)(sum >> 16);
        left -= CHIP_ONE;
        if (--n == 0)
            break;
    }
    t->left = left;
    t->pos = (uint8_t)pos;
}

/* --- noise -------------------------------------------------------------------------------- */

/* The noise register shifts right; the bit in at the top (bit 14) is bit 0 xor bit 1, or xor
 * bit 6 in the short mode. `count` shifts at once, eight at a time: the next eight incoming
 * bits depend only on bits the register already holds. */
static inline void noise_shifts(uint32_t* lfsr, uint32_t count, uint32_t tap) {
    uint32_t x = *lfsr;
    while (count > 0) {
        uint32_t b = count < 8 ? count : 8;
        uint32_t in = (x ^ (x >> tap)) & ((1u << b) - 1u);
        x = (x >> b) | (in << (15u - b));
        count -= b;
    }
    *lfsr = x;
}

/* Shifts that come a sample or more apart are averaged in by their times. Shifts faster than
 * that (several a sample, q or q + 1 of them as the remainder r of a sample over the step
 * comes round) are all made, eight at a time, and the sample plays the output as it stands
 * after the last: the register runs bit for bit, and a sample costs no more than a few
 * shifts' worth of work. */
LUTEBOX_OVERLAY(nesapu) static void render_noise(nesapu* apu, mix_group* g) {
    nesapu_noise* nz = &apu->noise;
    uint32_t n = g->n;
    uint32_t volume = (nz->regs[0] & 0x10) ? (nz->regs[0] & 15u) : nz->env_decay;
    int audible = (apu->enabled & 8) && nz->length;
    int32_t on = audible ? (int32_t)(volume * NOISE_UNIT) : 0;
    uint32_t tap = (nz->regs[2] & 0x80) ? 6u : 1u;
    if (on == 0)
        return; /* unheard, the register waits: where it stands cannot be heard either */
    note_heard(apu, NESAPU_NOISE, volume);
    uint32_t* acc = group_samples(g);
    const nesapu_noise_rate* rate = &apu->noise_rates[nz->rate];
    uint32_t lfsr = nz->lfsr, left = nz->left;
    const uint32_t step = rate->step, q = rate->q, r = rate->r;
    const uint32_t fast = step < CHIP_ONE;
    while (n > 0) {
        if (fast && left <= step) {
            /* The output is bit 0 and the register shifts right, so after s shifts (s below
             * 15) it is bit s of the register as it stood: the shifts wait until there are
             * eight to make at once, and each sample reads the bit it needs. */
            uint32_t pending = 0;
            for (; n > 0; --n) {
                if (left <= r) {
                    pending += q + 1u;
                    left += step - r;
                } else {
                    pending += q;
                    left -= r;
                }
                for (; pending >= 8; pending -= 8)
                    noise_shifts(&lfsr, 8, tap);
                *acc++ += ((lfsr >> pending) & 1u) ? 0 : (uint32_t)on;
            }
            noise_shifts(&lfsr, pending, tap);
            break;
        }
        int32_t level = (lfsr & 1u) ? 0 : on;
        if (chip_fill_to_edge(&acc, &n, &left, (uint32_t)level))
            break;
        int32_t sum = 0;
        uint32_t at = 0;
        do {
            sum += level * (int32_t)(left - at);
            at = left;
            noise_shifts(&lfsr, 1, tap);
            level = (lfsr & 1u) ? 0 : on;
            left += step;
        } while (left <= CHIP_ONE);
        sum += level * (int32_t)(CHIP_ONE - at);
        *acc++ += (uint32_t)(sum >> 16);
        left -= CHIP_ONE;
        --n;
    }
    nz->lfsr = (uint16_t)lfsr;
    nz->left = left;
}

/* --- DMC ---------------------------------------------------------------------------------- */

static inline uint8_t read_memory(const nesapu* apu, uint16_t address) {
    for (int i = apu->block_count - 1; i >= 0; --i) {
        const nesapu_block* b = &apu->blocks[i];
        uint32_t offset = (uint16_t)(address - b->address);
        if (offset <= b->last)
            return b->data[offset];
    }
    return 0;
}

static void dmc_restart(nesapu_dmc* d) {
    d->address = (uint16_t)(0xC000u + d->regs[2] * 64u);
    d->bytes_left = (uint16_t)(d->regs[3] * 16u + 1u);
}

/* The next sample byte, and the reader moves on: past $FFFF it wraps to $8000, and at the end
 * of the sample it starts over with the loop flag. */
static inline uint32_t dmc_fetch(nesapu* apu) {
    nesapu_dmc* d = &apu->dmc;
    uint32_t byte = read_memory(apu, d->address);
    d->address = d->address == 0xFFFF ? 0x8000 : (uint16_t)(d->address + 1u);
    if (--d->bytes_left == 0 && (d->regs[0] & 0x40))
        dmc_restart(d);
    return byte;
}

/* The output unit works in rounds of eight bits: a round plays the next byte, or is silent
 * when there is none; each bit moves the level 2 up (1) or down (0) while it stays within
 * 0 .. 127. Its steps are small, so each sample plays the level as it stands at the sample's
 * end. The unit's state lives in locals while the loop runs. */
/* One output bit, on the unit's state in render_dmc's locals. */
#define DMC_BIT()                        \
    do {                                 \
        if (bits_left == 0) {            \
            bits_left = 8;               \
            silent = d->bytes_left == 0; \
            if (!silent)                 \
                shift = dmc_fetch(apu);  \
        }                                \
        if (!silent) {                   \
            if (shift & 1u) {            \
                if (level <= 125)        \
                    level += 2;          \
            } else if (level >= 2) {     \
                level -= 2;              \
            }                            \
        }                                \
        shift >>= 1;                     \
        --bits_left;                     \
    } while (0)

LUTEBOX_OVERLAY(nesapu) static void render_dmc(nesapu* apu, mix_group* g) {
    nesapu_dmc* d = &apu->dmc;
    uint32_t n = g->n;
    uint32_t left = d->left;
    const uint32_t step = d->step;
    uint32_t level = d->level, shift = d->shift, bits_left = d->bits_left, silent = d->silent;
    if (silent && d->bytes_left == 0) {
        /* Idle: only silent rounds to come, the level holds until the next write. */
        g->constant += level * DMC_UNIT;
        return;
    }
    if (d->bytes_left != 0 || (!silent && bits_left != 0))
        note_heard(apu, NESAPU_DMC, 15); /* a sample plays */
    uint32_t* acc = group_samples(g);
    if (step < 2u * CHIP_ONE) {
        /* A bit every sample or two: no runs worth the name, so sample by sample. */
        for (uint32_t i = 0; i < n; ++i) {
            while (left <= CHIP_ONE) {
                DMC_BIT();
                left += step;
            }
            left -= CHIP_ONE;
            acc[i] += level * DMC_UNIT;
        }
        n = 0;
    }
    while (n > 0) {
        if (chip_fill_to_edge(&acc, &n, &left, level * DMC_UNIT))
            break;
        do {
            DMC_BIT();
            left += step;
        } while (left <= CHIP_ONE);
        *acc++ += level * DMC_UNIT;
        left -= CHIP_ONE;
        --n;
    }
    d->left = left;
    d->level = (uint8_t)level;
    d->shift = (uint8_t)shift;
    d->bits_left = (uint8_t)bits_left;
    d->silent = (uint8_t)silent;
}

/* --- the chip ----------------------------------------------------------------------------- */

void nesapu_reset(void* chip, uint32_t clock, uint32_t flags, uint32_t rate) {
    nesapu* apu = (nesapu*)chip;
    (void)flags;
    *apu = (nesapu){0};
    apu->unit = chip_time_unit(clock, rate);
    for (int i = 0; i < 2; ++i) {
        pulse_timing(apu, &apu->pulse[i]);
        apu->pulse[i].left = CHIP_ONE;
    }
    apu->triangle.step = cycles_time(apu, 1);
    apu->triangle.left = CHIP_ONE;
    for (int i = 0; i < 16; ++i) {
        nesapu_noise_rate* r = &apu->noise_rates[i];
        r->step = cycles_time(apu, noise_periods[i]);
        r->q = CHIP_ONE / r->step;
        r->r = CHIP_ONE % r->step;
    }
    apu->noise.lfsr = 1;
    apu->noise.left = CHIP_ONE;
    apu->dmc.step = cycles_time(apu, dmc_periods[0]);
    apu->dmc.left = CHIP_ONE;
    apu->frame_left = cycles_time(apu, FRAME_FIRST);
    /* A powered-on NES starts with every channel off, but a tune ripped from an NSF starts
     * where the NSF player left the APU before the tune's first write: the four channels on
     * ($0F to $4015), which the rip does not record. Tunes that never write $4015 (Excitebike)
     * rely on it, as the VGM players' APUs start so: off, no length counter would load and
     * the tune would play silence throughout. */
    apu->enabled = 0x0F;
}

int nesapu_map(nesapu* apu, uint16_t address, const uint8_t* data, uint32_t size) {
    if (size == 0)
        return 0; /* covers nothing */
    if (apu->block_count >= NESAPU_MAX_BLOCKS)
        return -1;
    uint32_t room = 0x10000u - address;
    nesapu_block* b = &apu->blocks[apu->block_count++];
    b->data = data;
    b->last = (uint16_t)((size < room ? size : room) - 1u);
    b->address = address;
    return 0;
}

LUTEBOX_OVERLAY(nesapu) void nesapu_write(void* chip, uint8_t port, uint8_t reg, uint8_t value) {
    nesapu* apu = (nesapu*)chip;
    (void)port;
    if (reg < 0x08) {
        write_pulse(apu, reg >> 2, reg & 3, value);
    } else if (reg < 0x0C) {
        nesapu_triangle* t = &apu->triangle;
        t->regs[reg & 3] = value;
        if (reg == 0x0A)
            t->period = (uint16_t)((t->period & 0x700) | value);
        if (reg == 0x0B) {
            t->period = (uint16_t)((t->period & 0x0FF) | ((value & 7) << 8));
            if (apu->enabled & 4)
                t->length = length_table[value >> 3];
            t->linear_reload = 1;
        }
        t->step = cycles_time(apu, t->period + 1u);
    } else if (reg < 0x10) {
        nesapu_noise* nz = &apu->noise;
        nz->regs[reg & 3] = value;
        if (reg == 0x0E)
            nz->rate = value & 15;
        if (reg == 0x0F) {
            if (apu->enabled & 8)
                nz->length = length_table[value >> 3];
            nz->env_start = 1;
        }
    } else if (reg < 0x14) {
        nesapu_dmc* d = &apu->dmc;
        d->regs[reg & 3] = value;
        if (reg == 0x10)
            d->step = cycles_time(apu, dmc_periods[value & 15]);
        if (reg == 0x11) {
            /* A jump of the level is heard as a click, samples written here as sound. */
            uint32_t to = value & 0x7Fu, jump = to > d->level ? to - d->level : d->level - to;
            note_heard(apu, NESAPU_DMC, jump >= 60 ? 15 : jump >> 2);
            d->level = (uint8_t)to;
        }
    } else if (reg == 0x15) {
        apu->enabled = value & 0x1F;
        if (!(value & 1))
            apu->pulse[0].length = 0;
        if (!(value & 2))
            apu->pulse[1].length = 0;
        if (!(value & 4))
            apu->triangle.length = 0;
        if (!(value & 8))
            apu->noise.length = 0;
        if (!(value & 16))
            apu->dmc.bytes_left = 0;
        else if (apu->dmc.bytes_left == 0)
            dmc_restart(&apu->dmc);
    } else if (reg == 0x17) {
        apu->five_step = value >> 7;
        apu->frame_step = 0;
        apu->frame_left = cycles_time(apu, FRAME_FIRST);
        if (apu->five_step) {
            quarter_frame(apu);
            half_frame(apu);
        }
    }
}

LUTEBOX_OVERLAY(nesapu) static void render_span(nesapu* apu, chip_frame* out, uint32_t n) {
    uint32_t pulse_acc[CHUNK], tnd_acc[CHUNK];
    while (n > 0) {
        uint32_t k = n < CHUNK ? n : CHUNK;
        mix_group pulses = {pulse_acc, k, 0, 0}, tnd = {tnd_acc, k, 0, 0};
        render_pulse(apu, 0, &pulses);
        render_pulse(apu, 1, &pulses);
        render_triangle(apu, &tnd);
        render_noise(apu, &tnd);
        render_dmc(apu, &tnd);
        const int16_t* tnd_mix = nesapu_tnd_mix + tnd.constant;
        if (pulses.used && tnd.used) {
            for (uint32_t i = 0; i < k; ++i)
                out[i] += (uint32_t)(nesapu_pulse_mix[pulse_acc[i]] + tnd_mix[tnd_acc[i]]) *
                          CHIP_PAN_BOTH;
        } else if (pulses.used) {
            int32_t rest = tnd_mix[0];
            for (uint32_t i = 0; i < k; ++i)
                out[i] += (uint32_t)(nesapu_pulse_mix[pulse_acc[i]] + rest) * CHIP_PAN_BOTH;
        } else if (tnd.used) {
            for (uint32_t i = 0; i < k; ++i)
                out[i] += (uint32_t)tnd_mix[tnd_acc[i]] * CHIP_PAN_BOTH;
        } else {
            chip_fill_add(out, k, (uint32_t)tnd_mix[0] * CHIP_PAN_BOTH);
        }
        out += k;
        n -= k;
    }
}

/* Renders up to each step of the frame counter, applies it, and goes on. A step takes effect
 * from the first sample that starts at or after its time. */
LUTEBOX_OVERLAY(nesapu) void nesapu_render(void* chip, chip_frame* out, uint32_t samples) {
    nesapu* apu = (nesapu*)chip;
    while (samples > 0) {
        uint32_t due = (apu->frame_left + CHIP_ONE - 1u) >> 16;
        if (due > samples) {
            render_span(apu, out, samples);
            apu->frame_left -= samples * CHIP_ONE;
            return;
        }
        render_span(apu, out, due);
        out += due;
        samples -= due;
        uint8_t step = apu->frame_step;
        uint8_t kind = apu->five_step ? frame5_kind[step] : frame4_kind[step];
        uint32_t delta = apu->five_step ? frame5_delta[step] : frame4_delta[step];
        apu->frame_left = apu->frame_left + cycles_time(apu, delta) - due * CHIP_ONE;
        apu->frame_step = (uint8_t)(step + 1u == (apu->five_step ? 5u : 4u) ? 0 : step + 1u);
        if (kind & QUARTER)
            quarter_frame(apu);
        if (kind & HALF)
            half_frame(apu);
    }
}
