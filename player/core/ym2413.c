/* The YM2413's registers, instruments, envelopes and LFOs; the sample loops are in
 * ym2413_render.c.
 *
 * Facts from the YM2413 application manual and the published measurements of the chip
 * (andete's reverse-engineering notes on smspower.org): the chip runs at clock / 72 samples a
 * second; a tone is F-number * 2^block * fs / 2^19 Hz times the multiplier; envelope levels
 * are 0.375 dB steps (128 of them); a decay at rate R = 4r + k (the register times four plus
 * the key scale) takes (4 + k) * 2^(r - 16) steps a chip sample, so decay rate 1 goes from 0
 * to 127 in 20.9 s; an attack takes 2^(13 - r) * 84 / (4 + k) chip samples (1730 ms at rate
 * 1); rates 15 (with any key scale) attack at once. */
#include "ym2413.h"

const chip_ops ym2413_ops = {ym2413_reset, ym2413_write, ym2413_render};

/* No YM2413 runs this fast; a clock above it would only overflow the rate sums. */
#define MAX_CLOCK 8000000u

/* Twice the multiplier of each MUL value (0 plays half the frequency). */
static const uint8_t mul2_table[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

/* Key scale level of the top four F-number bits in block 7, in 0.75 dB steps (0 to 42 dB). */
static const uint8_t ksl_table[16] = {0,  24, 32, 37, 40, 43, 45, 47,
                                      48, 50, 51, 52, 53, 54, 55, 56};

/* An attack of the model here takes this many steps from silence to full level, each taking
 * off a quarter of the attenuation and one step more: the chip's curve, fast at first. */
#define ATTACK_STEPS 14u

void ym2413_reset(void* chip, uint32_t clock, uint32_t flags, uint32_t rate) {
    ym2413* s = (ym2413*)chip;
    *s = (ym2413){0};
    if (clock > MAX_CLOCK) {
        clock = MAX_CLOCK;
    }
    s->vrc7 = (flags & YM2413_FLAG_VRC7) != 0;
    /* Phase a sample = fnum * 2^block * mul2 / 2 * (clock / 72) / 2^19 / rate * 2^32. */
    s->inc_unit = (uint32_t)((((uint64_t)clock << 28) + 36u * rate) / (72u * (uint64_t)rate));
    /* Envelope steps (16 fraction bits) an output sample at r = 8: (4 + k) * 2^8 chip
     * samples' worth of 2^(r - 16) steps. */
    for (uint32_t k = 0; k < 4; k++) {
        s->eg_base[k] = (uint32_t)((((uint64_t)(4 + k) * clock) << 8) / (72u * (uint64_t)rate));
    }
    /* Tremolo: 13,440 chip samples a period (3.7 Hz); vibrato: 8,192 (6.1 Hz). */
    s->am_inc = (uint32_t)(((uint64_t)clock << 32) / (72u * 13440u * (uint64_t)rate));
    s->vib_inc = (uint32_t)(((uint64_t)clock << 32) / (72u * 8192u * (uint64_t)rate));
    s->noise = 1;
    for (int c = 0; c < 9; c++) {
        for (int o = 0; o < 2; o++) {
            s->ch[c].op[o].state = YM2413_OFF;
            s->ch[c].op[o].level = YM2413_EG_MAX;
        }
    }
}

static const ym2413_patch* patch_of(const ym2413* s, uint32_t c) {
    if (s->rhythm & 0x20 && c >= 6) {
        return &ym2413_rhythm_patches[c - 6];
    }
    return &(s->vrc7 ? vrc7_patches : ym2413_patches)[s->ch[c].instrument];
}

/* Copies the instrument's fields into the channel's operators. */
static void load_patch(ym2413* s, uint32_t c) {
    ym2413_channel* ch = &s->ch[c];
    const ym2413_patch* p = patch_of(s, c);
    const uint8_t* r = ch->instrument == 0 && !(s->rhythm & 0x20 && c >= 6) ? s->user : p->r;
    for (int o = 0; o < 2; o++) {
        ym2413_op* op = &ch->op[o];
        op->am = (r[o] >> 7) & 1;
        op->vib = (r[o] >> 6) & 1;
        op->sustained = (r[o] >> 5) & 1;
        op->ksr = (r[o] >> 4) & 1;
        op->mul2 = mul2_table[r[o] & 15];
        op->ar = r[4 + o] >> 4;
        op->dr = r[4 + o] & 15;
        op->sl = r[6 + o] >> 4;
        op->rr = r[6 + o] & 15;
    }
    ch->op[0].ksl = r[2] >> 6;
    ch->op[0].tl = (uint8_t)((r[2] & 63) * 2);
    ch->op[1].ksl = r[3] >> 6;
    ch->op[0].half = (r[3] >> 3) & 1;
    ch->op[1].half = (r[3] >> 4) & 1;
    uint8_t fb = r[3] & 7;
    ch->feedback = fb ? (uint8_t)(fb + 1) : 0;
    /* The carrier's level is the channel volume; in rhythm mode the hi-hat and the tom (the
     * modulators of channels 8 and 9) take theirs from the high nibble of the volume. */
    ch->op[1].tl = (uint8_t)(ch->volume * 8);
    if (s->rhythm & 0x20 && c >= 7) {
        ch->op[0].tl = (uint8_t)(ch->instrument * 8);
    }
}

/* The rate a register value plays at with the key scale `rks`; 0 never moves. */
static inline uint32_t effective_rate(uint32_t value, uint32_t rks) {
    if (value == 0) {
        return 0;
    }
    uint32_t r = value * 4 + rks;
    return r > 63 ? 63 : r;
}

/* The rate of the operator's envelope in its present state: worked out when the state or the
 * registers change, so a block only adds. */
static inline void set_rate(const ym2413_channel* ch, ym2413_op* op) {
    uint32_t value;
    switch (op->state) {
        case YM2413_ATTACK:
            value = op->ar;
            break;
        case YM2413_DECAY:
            value = op->dr;
            break;
        case YM2413_SUSTAIN:
            /* A percussive tone goes on fading at its release rate while the key is held. */
            value = op->sustained ? 0 : op->rr;
            break;
        case YM2413_RELEASE:
            value = ch->sus ? 5 : op->sustained ? op->rr : 7;
            break;
        default:
            value = 0;
            break;
    }
    op->rate = (uint8_t)effective_rate(value, op->rks);
}

/* Attenuation of the key scale level, in envelope steps. */
static uint32_t ksl_steps(const ym2413_channel* ch, uint32_t ksl) {
    if (ksl == 0) {
        return 0;
    }
    int32_t base = ksl_table[ch->fnum >> 5] - 8 * (7 - ch->block); /* 6 dB an octave */
    if (base <= 0) {
        return 0;
    }
    return ((uint32_t)base * 2) >> (3 - ksl); /* 1.5, 3 or 6 dB an octave */
}

/* What follows from the pitch and the instrument: phase steps, key scaling, fixed levels. */
static void refresh_channel(ym2413* s, ym2413_channel* ch) {
    uint32_t key_scale = (uint32_t)ch->block << 1 | (uint32_t)(ch->fnum >> 8);
    uint32_t unit_whole = s->inc_unit >> 16, unit_part = s->inc_unit & 0xFFFFu;
    for (int o = 0; o < 2; o++) {
        ym2413_op* op = &ch->op[o];
        /* x * inc_unit / 2^16 in 32 bits (x below 2^21): the whole part wraps as the phase
         * does, the fraction loses x's low 8 bits, a few parts in a million of the step. */
        uint32_t x = ((uint32_t)ch->fnum << ch->block) * op->mul2;
        op->inc = x * unit_whole + (((x >> 8) * unit_part) >> 8);
        op->rks = (uint8_t)(key_scale >> (op->ksr ? 0 : 2));
        op->base_att = (uint16_t)(op->tl + ksl_steps(ch, op->ksl));
        set_rate(ch, op);
    }
}

static void key_on(const ym2413_channel* ch, ym2413_op* op) {
    if (op->state == YM2413_ATTACK || op->state == YM2413_DECAY || op->state == YM2413_SUSTAIN) {
        return;
    }
    op->phase = 0;
    op->state = YM2413_ATTACK;
    op->attack_steps = 0;
    op->fresh = 1;
    set_rate(ch, op);
}

static void key_off(const ym2413_channel* ch, ym2413_op* op) {
    if (op->state != YM2413_OFF) {
        op->fresh |= op->state != YM2413_RELEASE;
        op->state = YM2413_RELEASE;
        set_rate(ch, op);
    }
}

/* The keys of the rhythm's operators: each drum's bit of register 0x0E or its channel's own
 * key-on bit. Outside rhythm mode the channels' bits alone count. */
static void update_keys(ym2413* s, uint32_t c) {
    ym2413_channel* ch = &s->ch[c];
    uint32_t on_mod = ch->key, on_car = ch->key;
    if (s->rhythm & 0x20 && c >= 6) {
        uint8_t r = s->rhythm;
        if (c == 6) {
            on_mod |= (r >> 4) & 1u; /* bass drum */
            on_car |= (r >> 4) & 1u;
        } else if (c == 7) {
            on_mod |= r & 1u;        /* hi-hat */
            on_car |= (r >> 3) & 1u; /* snare */
        } else {
            on_mod |= (r >> 2) & 1u; /* tom */
            on_car |= (r >> 1) & 1u; /* cymbal */
        }
    }
    on_mod ? key_on(ch, &ch->op[0]) : key_off(ch, &ch->op[0]);
    on_car ? key_on(ch, &ch->op[1]) : key_off(ch, &ch->op[1]);
}

void ym2413_write(void* chip, uint8_t port, uint8_t reg, uint8_t value) {
    ym2413* s = (ym2413*)chip;
    (void)port;
    s->written = 1;
    if (reg < 8) {
        /* Tunes write the eight bytes in a row: the channels take them once, as they play. */
        s->user[reg] = value;
        s->user_changed = 1;
        return;
    }
    if (reg == 0x0E) {
        if (s->vrc7) {
            return; /* the VRC7 has no rhythm */
        }
        uint8_t was = s->rhythm;
        s->rhythm = value & 0x3F;
        if ((was ^ value) & 0x20) {
            s->stale |= 0x1C0; /* channels 7-9 change instruments */
        }
        for (uint32_t c = 6; c < 9; c++) {
            update_keys(s, c);
        }
        return;
    }
    uint32_t c = reg & 15u;
    if (reg < 0x10 || reg >= 0x40 || c > 8) {
        return;
    }
    /* What follows from the registers is worked out as the channel next plays: a busy tune
     * writes a channel's registers several times over between two samples. */
    ym2413_channel* ch = &s->ch[c];
    s->stale |= (uint16_t)(1u << c);
    switch (reg >> 4) {
        case 1:
            ch->fnum = (uint16_t)((ch->fnum & 0x100) | value);
            break;
        case 2:
            ch->fnum = (uint16_t)((ch->fnum & 0xFF) | ((value & 1u) << 8));
            ch->block = (value >> 1) & 7;
            ch->key = (value >> 4) & 1;
            ch->sus = (value >> 5) & 1;
            update_keys(s, c);
            break;
        default:
            ch->instrument = value >> 4;
            ch->volume = value & 15;
            break;
    }
}

void ym2413_take_changes(ym2413* s) {
    uint32_t stale = s->stale;
    if (s->user_changed) {
        for (uint32_t c = 0; c < 9; c++) {
            if (s->ch[c].instrument == 0) {
                stale |= 1u << c;
            }
        }
    }
    s->stale = 0;
    s->user_changed = 0;
    for (uint32_t c = 0; c < 9; c++) {
        if (stale & (1u << c)) {
            load_patch(s, c);
            refresh_channel(s, &s->ch[c]);
        }
    }
}

/* Envelope steps (16 fraction bits) in `samples` output samples at rate R = 4r + k. */
static inline uint32_t eg_advance(const ym2413* s, uint32_t rate, uint32_t samples) {
    uint32_t r = rate >> 2;
    uint32_t scaled = s->eg_base[rate & 3] * samples;
    return r >= 8 ? scaled << (r - 8) : scaled >> (8 - r);
}

static inline void enter(const ym2413_channel* ch, ym2413_op* op, uint8_t state) {
    op->state = state;
    set_rate(ch, op);
}

LUTEBOX_OVERLAY(ym2413)
static void step_envelope(const ym2413* s, const ym2413_channel* ch, ym2413_op* op,
                          uint32_t samples) {
    uint32_t level = op->level;
    uint32_t rate = op->rate;
    if (op->state == YM2413_ATTACK) {
        if (rate >= 60) {
            level = 0;
        } else if (rate != 0) {
            uint32_t adv = eg_advance(s, rate, samples);
            /* ATTACK_STEPS steps in the attack's time: 4/3 of a decay's level steps. */
            op->attack_steps += adv + adv / 3;
            while (op->attack_steps >= 0x10000u && level != 0) {
                op->attack_steps -= 0x10000u;
                uint32_t cut = (level >> 2) + 0x10000u;
                level = cut >= level ? 0 : level - cut;
            }
        }
        if (level == 0) {
            enter(ch, op, YM2413_DECAY);
        }
    } else if (rate != 0) {
        level += eg_advance(s, rate, samples);
        if (op->state == YM2413_DECAY) {
            uint32_t sustain = (uint32_t)op->sl << 19; /* 3 dB = 8 steps */
            if (level >= sustain) {
                level = sustain;
                enter(ch, op, YM2413_SUSTAIN);
            }
        }
        if (level >= YM2413_EG_MAX) {
            level = YM2413_EG_MAX;
            enter(ch, op, YM2413_OFF);
        }
    }
    op->level = level;
}

/* The vibrato's eight steps a period, in 1/256 of the pitch: about 14 cents at the peak. */
static const int8_t vib_table[8] = {0, 1, 2, 1, 0, -1, -2, -1};

/* A block plays the LFOs where they stand at its end, as it plays the envelopes. */
LUTEBOX_OVERLAY(ym2413) void ym2413_update(ym2413* s, uint32_t samples) {
    s->written = 0;
    s->am_phase += s->am_inc * samples;
    s->vib_phase += s->vib_inc * samples;
    uint32_t tri = s->am_phase >> 24;
    tri = tri < 128 ? tri : 255 - tri;
    s->am_level = (tri * 105) >> 10; /* 0 .. 13 steps: 4.8 dB */
    s->vib_step = vib_table[s->vib_phase >> 29];
    for (int c = 0; c < 9; c++) {
        ym2413_channel* ch = &s->ch[c];
        for (int o = 0; o < 2; o++) {
            ym2413_op* op = &ch->op[o];
            if (op->state == YM2413_OFF) {
                continue; /* its gain went to 0 as it stopped */
            }
            step_envelope(s, ch, op, samples == 0 && op->fresh ? s->block_left : samples);
            op->fresh = 0;
            /* An attack that never starts (rate 0) stays silent too. */
            uint32_t att = (op->level >> 16) + op->base_att + (op->am ? s->am_level : 0);
            op->gain =
                op->level >= YM2413_EG_MAX || att >= 256 ? 0 : ym2413_exp[att & 15] >> (att >> 4);
        }
    }
}
