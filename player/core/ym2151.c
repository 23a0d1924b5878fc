#include "ym2151.h"

#include "ym2151_tables.h"

const chip_ops ym2151_ops = {ym2151_reset, ym2151_write, ym2151_render};

/* Pitch runs in 1/64 semitones: 768 to an octave, eight octaves. */
#define NOTE_OCTAVE 768
#define NOTE_TOP (8 * NOTE_OCTAVE - 1)

/* Indexes of an operator's registers in ym2151_op.reg. */
enum { REG_DT1_MUL = 0, REG_TL, REG_KS_AR, REG_AMS_D1R, REG_DT2_D2R, REG_D1L_RR };

/* Operators in the key-on register's bit order (bits 3-6): M1, C1, M2, C2. */
static const uint8_t key_on_order[4] = {YM2151_M1, YM2151_C1, YM2151_M2, YM2151_C2};

/* Detune 2 in 1/64 semitones: +600, +781 and +950 cents. */
static const uint16_t detune2_notes[4] = {0, 384, 500, 608};

/* The envelope ticks once every three internal samples (64 clocks each). */
#define EG_CLOCKS 192u
/* The noise generator takes a new value every 32 * (32 - NFRQ) clocks. */
#define NOISE_CLOCKS 32u

static uint32_t channel_keycode(const ym2151_channel* c) {
    return (c->kc >> 2) & 31u; /* octave, and the note code's top two bits */
}

/* The channel's pitch without detune, modulation and multiple, in 1/64 semitones. The note
 * codes run in fours with a gap at every fourth (3, 7, 11, 15): a gap plays like the code
 * after it, and 15 reaches the next octave. */
static int32_t channel_note(const ym2151_channel* c) {
    uint32_t octave = (c->kc >> 4) & 7u, code = c->kc & 15u;
    return (int32_t)(octave * NOTE_OCTAVE + (code - (code >> 2)) * 64u + (c->kf >> 2));
}

/* The phase step per output sample of an operator at `note` (1/64 semitones), vibrato left
 * out. Costs a few long multiplies: for writes only. */
LUTEBOX_OVERLAY(ym2151)
static uint32_t op_inc(const ym2151* s, const ym2151_channel* c, const ym2151_op* op,
                       int32_t note) {
    note += detune2_notes[op->reg[REG_DT2_D2R] >> 6];
    if (note < 0)
        note = 0;
    if (note > NOTE_TOP)
        note = NOTE_TOP;
    uint32_t octave = (uint32_t)note / NOTE_OCTAVE, within = (uint32_t)note % NOTE_OCTAVE;
    uint64_t step = ((uint64_t)ym2151_note_step[within >> 6] * ym2151_fraction[within & 63u]) >> 16;
    int32_t step16 = (int32_t)(step >> (7 - octave));
    uint32_t dt1 = (op->reg[REG_DT1_MUL] >> 4) & 7u;
    if (dt1 & 3u) {
        int32_t detune = ym2151_detune[(dt1 & 3u) - 1][channel_keycode(c)] * 16;
        step16 += (dt1 & 4u) ? -detune : detune;
        if (step16 < 0)
            step16 = 0;
    }
    uint32_t mul = op->reg[REG_DT1_MUL] & 15u;
    uint32_t mul2 = mul ? mul * 2u : 1u; /* multiple 0 is one half */
    /* step16 * mul2 fits 32 bits: two 32-bit products, not a 64-bit one (a library call). */
    uint32_t steps = (uint32_t)step16 * mul2;
    uint64_t unit = s->step_unit;
    uint64_t product =
        (uint64_t)steps * (uint32_t)unit + ((uint64_t)(steps * (uint32_t)(unit >> 32)) << 32);
    return (uint32_t)(product >> 21);
}

/* LFO pitch in 1/64 semitones for the channel's PMS: 0, 5, 10, 20, 50, 100, 400 and 700
 * cents at full depth, as shifts of the LFO's +-200 cents. */
static inline int32_t channel_vibrato(const ym2151* s, const ym2151_channel* c) {
    uint32_t pms = (c->sens >> 4) & 7u;
    if (pms == 0 || s->pmd == 0)
        return 0;
    return pms < 6 ? s->lfo_pm >> (6 - pms) : s->lfo_pm * (1 << (pms - 5));
}

/* 2^(notes / 768) in 16.16 for a vibrato of -768 .. 767 1/64 semitones. */
static inline uint32_t vibrato_factor(int32_t notes) {
    int32_t down = notes < 0;
    uint32_t within = (uint32_t)(notes + (down ? NOTE_OCTAVE : 0));
    uint32_t f =
        (uint32_t)(((uint64_t)ym2151_semitone[within >> 6] * ym2151_fraction[within & 63u]) >> 16);
    return f >> down;
}

/* Vibrato scales the operators' steps: the same pitch as moving the key code by it, but for
 * DT1, which stays at the key code's steps. */
static inline void apply_vibrato(ym2151_channel* c, int32_t notes) {
    c->vibrato = (int16_t)notes;
    if (notes == 0) {
        for (int i = 0; i < 4; i++)
            c->op[i].inc = c->op[i].base_inc;
        return;
    }
    uint32_t factor = vibrato_factor(notes);
    for (int i = 0; i < 4; i++)
        c->op[i].inc = (uint32_t)(((uint64_t)c->op[i].base_inc * factor) >> 16);
}

static void update_channel_incs(const ym2151* s, ym2151_channel* c) {
    int32_t note = channel_note(c);
    for (int i = 0; i < 4; i++)
        c->op[i].base_inc = op_inc(s, c, &c->op[i], note);
    apply_vibrato(c, c->vibrato);
}

static uint8_t effective_rate(uint32_t rate2, uint32_t keyscale) {
    if (rate2 == 0)
        return 0;
    uint32_t r = rate2 + keyscale;
    return (uint8_t)(r > 63 ? 63 : r);
}

static inline uint32_t op_keyscale(const ym2151_channel* c, const ym2151_op* op) {
    return channel_keycode(c) >> (3u - (op->reg[REG_KS_AR] >> 6));
}

/* Stage rates and the sustain level from the registers and the channel's key code. */
static inline void update_op_rates(const ym2151_channel* c, ym2151_op* op) {
    const uint8_t* r = op->reg;
    uint32_t keyscale = op_keyscale(c, op);
    op->rate[YM2151_ATTACK] = effective_rate((r[REG_KS_AR] & 31u) * 2u, keyscale);
    op->rate[YM2151_DECAY] = effective_rate((r[REG_AMS_D1R] & 31u) * 2u, keyscale);
    op->rate[YM2151_SUSTAIN] = effective_rate((r[REG_DT2_D2R] & 31u) * 2u, keyscale);
    op->rate[YM2151_RELEASE] = effective_rate((r[REG_D1L_RR] & 15u) * 4u + 2u, keyscale);
    uint32_t d1l = r[REG_D1L_RR] >> 4;
    op->sustain = (uint16_t)((d1l == 15 ? 31u : d1l) << 5); /* 3 dB steps, 15 is 93 dB */
}

/* The key code moved: the rates follow with the steps in the next block. */
static void update_channel(ym2151_channel* c) {
    c->rates_dirty = 1;
    c->pitch_dirty = 1;
    c->dirty = 1;
}

void ym2151_reset(void* chip, uint32_t clock, uint32_t flags, uint32_t rate) {
    ym2151* s = (ym2151*)chip;
    (void)flags;
    *s = (ym2151){0};
    if (rate == 0)
        rate = 1;
    /* Output phase step = chip step * 2^12 (20 to 32 bits) * (clock / 64) / rate, and the
     * chip steps come in sixteenths. */
    s->step_unit = (((uint64_t)clock * 64u) << 16) / rate;
    s->eg_step = (uint32_t)(((uint64_t)clock << 16) / ((uint64_t)EG_CLOCKS * rate));
    /* The LFO counter moves (16 + LFRQ low nibble) << high nibble per internal sample, with its
     * place in bits 22-29; here the place is the top byte, 4 times as far. */
    s->lfo_unit = (uint32_t)(((uint64_t)clock << 16) / (16u * (uint64_t)rate));
    s->noise_unit = (uint32_t)(((uint64_t)clock << 16) / ((uint64_t)NOISE_CLOCKS * rate));
    s->noise_lfsr = 1;
    s->lfo_lfsr = 0x1F3A5u;
    for (int ch = 0; ch < 8; ch++) {
        ym2151_channel* c = &s->ch[ch];
        c->connect = 0xC0; /* both sides until the tune says */
        c->dirty = 1;
        c->pan = CHIP_PAN_BOTH;
        for (int i = 0; i < 4; i++) {
            c->op[i].env = YM2151_ENV_MAX;
            c->op[i].stage = YM2151_RELEASE;
        }
        update_channel(c);
    }
    s->noise_step = s->noise_unit / 32u;
}

/* Every operator released to silence. Its phases need not run on: a key on restarts them. */
static inline int channel_silent(const ym2151_channel* c) {
    for (int i = 0; i < 4; i++)
        if (c->op[i].stage != YM2151_RELEASE || c->op[i].env < YM2151_ENV_MAX)
            return 0;
    return 1;
}

/* op->key: a key on that the next block has yet to look at. */
#define KEY_NEW 2

/* The attack starts. The fastest rates start at full level, which the next block sees to
 * (after the rates catch up with the key code): most of a note's writes cost little. */
static void key_on(ym2151_op* op) {
    op->key = KEY_NEW;
    op->stage = YM2151_ATTACK;
    op->phase = 0;
}

static inline void start_attack(ym2151_op* op, uint32_t rate) {
    op->key = 1;
    if (rate >= 62) {
        op->env = 0;
        op->stage = YM2151_DECAY;
    }
}

static void write_key(ym2151* s, uint8_t value) {
    ym2151_channel* c = &s->ch[value & 7u];
    c->dirty = 1;
    for (int bit = 0; bit < 4; bit++) {
        ym2151_op* op = &c->op[key_on_order[bit]];
        int on = (value >> (3 + bit)) & 1;
        if (on && !op->key)
            key_on(op);
        else if (!on && op->key) {
            if (op->key == KEY_NEW) /* on and off at once: the attack as far as it got */
                start_attack(op,
                             effective_rate((op->reg[REG_KS_AR] & 31u) * 2u, op_keyscale(c, op)));
            op->key = 0;
            op->stage = YM2151_RELEASE;
        }
    }
}

static void write_lfo_rate(ym2151* s, uint8_t value) {
    s->lfrq = value;
    uint64_t units = (uint64_t)(16u | (value & 15u)) << (value >> 4);
    s->lfo_step = (uint32_t)((units * s->lfo_unit) >> 16);
}

static void write_noise(ym2151* s, uint8_t value) {
    s->noise = value;
    s->ch[7].dirty = 1; /* C2's level may go between noise and sine */
    s->noise_step = s->noise_unit / (32u - (value & 31u));
}

static void write_operator(ym2151* s, uint8_t reg, uint8_t value) {
    ym2151_channel* c = &s->ch[reg & 7u];
    ym2151_op* op = &c->op[(reg >> 3) & 3u];
    uint32_t which = (uint32_t)(reg - 0x40u) >> 5;
    op->reg[which] = value;
    c->dirty = 1;
    if (which == REG_DT1_MUL || which == REG_DT2_D2R)
        c->pitch_dirty = 1;
    if (which != REG_DT1_MUL && which != REG_TL)
        update_op_rates(c, op);
}

void ym2151_write(void* chip, uint8_t port, uint8_t reg, uint8_t value) {
    ym2151* s = (ym2151*)chip;
    (void)port;
    s->written = 1;
    if (reg >= 0x40) {
        write_operator(s, reg, value);
        return;
    }
    ym2151_channel* c = &s->ch[reg & 7u];
    switch (reg & 0xF8u) {
        case 0x20:
            c->connect = value;
            c->pan =
                ((value & 0x40u) ? CHIP_PAN_LEFT : 0u) | ((value & 0x80u) ? CHIP_PAN_RIGHT : 0u);
            return;
        case 0x28: {
            uint32_t keycode = channel_keycode(c);
            c->kc = value & 0x7Fu;
            /* Key scaling moves the rates only when the octave or the note's top bits change:
             * a slide within four notes costs the steps alone. */
            if (channel_keycode(c) != keycode)
                update_channel(c);
            else
                c->pitch_dirty = 1;
            return;
        }
        case 0x30:
            c->kf = value & 0xFCu;
            c->pitch_dirty = 1;
            return;
        case 0x38:
            c->sens = value; /* the next block brings the vibrato in */
            return;
        default:
            break;
    }
    switch (reg) {
        case 0x01:
            s->test = value;
            break;
        case 0x08:
            write_key(s, value);
            break;
        case 0x0F:
            write_noise(s, value);
            break;
        case 0x18:
            write_lfo_rate(s, value);
            break;
        case 0x19:
            if (value & 0x80u)
                s->pmd = value & 0x7Fu;
            else
                s->amd = value & 0x7Fu;
            break;
        case 0x1B:
            s->wave = value & 3u;
            break;
        default:
            break; /* timers, CT outputs and unused registers */
    }
}

/* The LFO waveforms at place x (0 .. 255): amplitude 0 .. 255 (more is quieter) and pitch
 * -128 .. 127. */
static void lfo_wave(ym2151* s, uint32_t x, uint32_t* am, int32_t* pm) {
    switch (s->wave) {
        case 0: /* saw: pitch rises through the cycle, amplitude falls */
            *am = 255u - x;
            *pm = (int8_t)x;
            break;
        case 1: /* square */
            *am = x < 128 ? 255u : 0u;
            *pm = x < 128 ? 127 : -128;
            break;
        case 2: { /* triangle */
            uint32_t a = (x < 128 ? (255u - x) << 1 : x << 1) & 0xFFu;
            *am = a;
            *pm = (int8_t)(uint8_t)((x & 64u) ? a : ~a);
            break;
        }
        default: /* noise: a new random value at each place */
            if (x != s->lfo_place) {
                for (int i = 0; i < 8; i++) {
                    uint32_t l = s->lfo_lfsr;
                    s->lfo_lfsr = (l >> 1) | (((l ^ (l >> 3)) & 1u) << 16);
                }
                s->lfo_noise = (uint8_t)s->lfo_lfsr;
                s->lfo_place = (uint8_t)x;
            }
            *am = s->lfo_noise;
            *pm = (int8_t)s->lfo_noise;
            break;
    }
}

/* The block plays the LFO where it stands at the block's end, as it plays the envelopes: a
 * call for 0 samples works the same place out again with the depths and waveform as they
 * are now. */
static void step_lfo(ym2151* s, uint32_t samples) {
    s->lfo_count += s->lfo_step * samples;
    if (s->test & 2u) /* test bit 1 holds the LFO at its start */
        s->lfo_count = 0;
    uint32_t am;
    int32_t pm;
    lfo_wave(s, s->lfo_count >> 24, &am, &pm);
    s->lfo_am = (uint8_t)((am * s->amd) >> 7);
    s->lfo_pm = (int16_t)((pm * (int32_t)s->pmd) >> 7);
}

/* The envelope updates at ticks whose count is a multiple of 2^shift. */
static inline uint32_t rate_shift(uint32_t rate) {
    return rate < 48 ? 11u - (rate >> 2) : 0u;
}

static inline uint32_t env_step(uint32_t rate, uint32_t update) {
    return (ym2151_env_steps[rate] >> ((update & 7u) * 4u)) & 15u;
}

/* Steps of the updates after `first` up to `last` at a falling stage's rate. */
static uint32_t fall_steps(uint32_t rate, uint32_t first, uint32_t last) {
    uint32_t updates = last - first, pattern = ym2151_env_steps[rate];
    uint32_t total = 0;
    if (updates >= 8) {
        uint32_t cycle = 0;
        for (uint32_t p = pattern; p != 0; p >>= 4)
            cycle += p & 15u;
        total = (updates >> 3) * cycle;
    }
    for (uint32_t u = first + 1 + (updates & ~7u); u <= last; u++)
        total += env_step(rate, u);
    return total;
}

/* Moves an envelope over the ticks after `from` up to `to`. The attack curves towards full
 * level, the other stages fall in straight steps of attenuation. A stage that ends within
 * the block hands over at the block's end. */
LUTEBOX_OVERLAY(ym2151) static void step_envelope(ym2151_op* op, uint32_t from, uint32_t to) {
    int32_t env = op->env;
    uint32_t stage = op->stage;
    if (stage == YM2151_RELEASE && env >= YM2151_ENV_MAX)
        return;
    if (stage == YM2151_DECAY && env >= op->sustain) /* at the sustain level whatever D1R */
        op->stage = (uint8_t)(stage = YM2151_SUSTAIN);
    uint32_t rate = op->rate[stage];
    if (rate == 0)
        return;
    uint32_t shift = rate_shift(rate);
    uint32_t first = from >> shift, last = to >> shift;
    if (stage == YM2151_ATTACK) {
        if (rate >= 62) {
            env = 0;
        } else {
            for (uint32_t u = first + 1; u <= last && env > 0; u++)
                env += (~env * (int32_t)env_step(rate, u)) >> 4;
        }
        if (env <= 0) {
            env = 0;
            op->stage = YM2151_DECAY;
        }
    } else {
        env += (int32_t)fall_steps(rate, first, last);
        if (stage == YM2151_DECAY && env >= op->sustain)
            op->stage = YM2151_SUSTAIN;
        if (env > YM2151_ENV_MAX)
            env = YM2151_ENV_MAX;
    }
    op->env = (uint16_t)env;
}

/* Linear gain of an attenuation: 32768 at 0, halving every 64 steps; 0 once below one step
 * of the 14-bit output. */
static inline uint16_t attenuation_gain(uint32_t att) {
    if (att >= 15u * 64u)
        return 0;
    return (uint16_t)(ym2151_gain[att & 63u] >> (att >> 6));
}

/* The LFO's attenuation for the channel's AMS: 0, 23.9, 47.8 or 95.6 dB at full depth. */
static inline uint32_t channel_tremolo(const ym2151* s, const ym2151_channel* c) {
    uint32_t ams = c->sens & 3u;
    return ams ? (uint32_t)s->lfo_am << (ams - 1) : 0u;
}

static inline uint32_t op_attenuation(const ym2151_op* op, uint32_t tremolo) {
    uint32_t att = op->env + ((uint32_t)(op->reg[REG_TL] & 0x7Fu) << 3);
    if (op->reg[REG_AMS_D1R] & 0x80u)
        att += tremolo;
    return att;
}

/* Whether the envelope moves over the ticks after `from` up to `to`: most blocks of a slow
 * stage fall between two of its updates, and cost this check alone. */
static inline int envelope_moves(ym2151_op* op, uint32_t from, uint32_t to) {
    uint32_t stage = op->stage, env = op->env;
    if (stage == YM2151_RELEASE && env >= YM2151_ENV_MAX)
        return 0;
    if (stage == YM2151_DECAY && env >= op->sustain) /* at the sustain level whatever D1R */
        op->stage = (uint8_t)(stage = YM2151_SUSTAIN);
    uint32_t rate = op->rate[stage];
    if (rate == 0)
        return 0;
    uint32_t shift = rate_shift(rate);
    /* An attack that starts at full level hands over at once, update or not. */
    return (from >> shift) != (to >> shift) || (stage == YM2151_ATTACK && env == 0);
}

/* A tick far enough ahead to be never, as the ticks' differences count. */
#define TICK_NEVER 0x40000000u

/* The first tick after `to` at which the envelope updates. */
static inline uint32_t next_update(const ym2151_op* op, uint32_t to) {
    uint32_t stage = op->stage, env = op->env;
    if (stage == YM2151_RELEASE && env >= YM2151_ENV_MAX)
        return to + TICK_NEVER;
    if (stage == YM2151_DECAY && env >= op->sustain)
        stage = YM2151_SUSTAIN;
    uint32_t rate = op->rate[stage];
    if (rate == 0)
        return to + TICK_NEVER;
    if (stage == YM2151_ATTACK && env == 0)
        return to + 1u;
    uint32_t shift = rate_shift(rate);
    return ((to >> shift) + 1u) << shift;
}

/* Moves the channel's envelopes on and works out its gains, and when the next block must do
 * it again. An attack that a key on starts runs from `fresh_from`: the block's start, or the
 * key on's time within it. */
static void step_channel(ym2151_channel* c, uint32_t from, uint32_t to, uint32_t fresh_from,
                         uint32_t tremolo) {
    uint32_t next = to + TICK_NEVER;
    for (int i = 0; i < 4; i++) {
        ym2151_op* op = &c->op[i];
        uint32_t start = from;
        if (op->key == KEY_NEW) {
            start_attack(op, op->rate[YM2151_ATTACK]);
            start = fresh_from;
        }
        if (to != start && envelope_moves(op, start, to))
            step_envelope(op, start, to);
        /* A decay at its sustain level sustains from here: the blocks up to the next update
         * may not come by to say so. */
        if (op->stage == YM2151_DECAY && op->env >= op->sustain)
            op->stage = YM2151_SUSTAIN;
        op->gain = attenuation_gain(op_attenuation(op, tremolo));
        uint32_t at = next_update(op, to);
        if ((int32_t)(at - next) < 0)
            next = at;
    }
    c->next_tick = next;
    c->tremolo = (uint16_t)tremolo;
    c->dirty = 0;
}

LUTEBOX_OVERLAY(ym2151) void ym2151_step_block(ym2151* s, uint32_t samples) {
    s->written = 0;
    step_lfo(s, samples);
    uint32_t ticks_time = s->eg_time + s->eg_step * samples;
    uint32_t from = s->eg_count, to = from + (ticks_time >> 16);
    s->eg_time = ticks_time & 0xFFFFu;
    s->eg_count = to;
    /* Within a block (no samples), a key on's attack runs over the block's ticks still to
     * come, as the envelopes ran over the whole block at its start. */
    uint32_t fresh_from = samples ? from : to - ((s->block_left * s->eg_step) >> 16);
    for (int ch = 0; ch < 8; ch++) {
        ym2151_channel* c = &s->ch[ch];
        if (channel_silent(c)) {
            /* Its gains went to 0 with the envelopes, in the block before. */
            c->idle = 1;
            c->fb[0] = c->fb[1] = 0;
            continue;
        }
        c->idle = 0;
        if (c->rates_dirty) {
            for (int i = 0; i < 4; i++)
                update_op_rates(c, &c->op[i]);
            c->rates_dirty = 0;
        }
        if (c->pitch_dirty) {
            update_channel_incs(s, c);
            c->pitch_dirty = 0;
        }
        int32_t vibrato = channel_vibrato(s, c);
        if (vibrato != c->vibrato)
            apply_vibrato(c, vibrato);
        uint32_t tremolo = channel_tremolo(s, c);
        if (c->dirty || (int32_t)(to - c->next_tick) >= 0) {
            step_channel(c, from, to, fresh_from, tremolo);
        } else if (tremolo != c->tremolo) {
            /* Between updates only the LFO's amplitude moves the gains. */
            c->tremolo = (uint16_t)tremolo;
            for (int i = 0; i < 4; i++)
                c->op[i].gain = attenuation_gain(op_attenuation(&c->op[i], tremolo));
        }
    }
    if (s->noise & 0x80u) {
        /* The noise operator's level is linear in its attenuation, not exponential. */
        uint32_t att = op_attenuation(&s->ch[7].op[YM2151_C2], channel_tremolo(s, &s->ch[7]));
        s->ch[7].op[YM2151_C2].gain =
            (uint16_t)(att >= YM2151_ENV_MAX ? 0u : (YM2151_ENV_MAX - att) * 2u);
    }
}

unsigned ym2151_channel_level(const ym2151* s, unsigned channel) {
    static const uint8_t carriers[8] = {0x8, 0x8, 0x8, 0x8, 0xC, 0xE, 0xE, 0xF};
    const ym2151_channel* c = &s->ch[channel & 7u];
    uint32_t loudest = YM2151_ENV_MAX;
    for (int i = 0; i < 4; i++) {
        if (carriers[c->connect & 7u] & (1u << i)) {
            uint32_t att = op_attenuation(&c->op[i], 0);
            if (att < loudest)
                loudest = att;
        }
    }
    return loudest >= 15u * 64u ? 0u : 15u - (loudest >> 6);
}
