#include "meters.h"

unsigned meter_sn(const sn_synth* chip, uint8_t* out) {
    for (unsigned i = 0; i < 4; i++)
        out[i] = (uint8_t)(15u - (chip->atten[i] & 15u));
    return 4;
}

/* Amplitude register bit 4: the channel follows the envelope instead of its fixed volume. */
#define AY_USE_ENVELOPE 0x10

static uint8_t ay_volume(const ay8910* chip, unsigned channel) {
    uint8_t amplitude = chip->regs[8 + channel];
    if (amplitude & AY_USE_ENVELOPE)
        return (uint8_t)(chip->env_steps == 32 ? chip->env_level >> 1 : chip->env_level);
    return amplitude & 15u;
}

unsigned meter_ay(const ay8910* chip, uint8_t* out) {
    uint8_t mixer = chip->regs[7]; /* bits clear: tone (0-2) and noise (3-5) reach the channel */
    uint8_t noise = 0;
    for (unsigned i = 0; i < 3; i++) {
        uint8_t volume = ay_volume(chip, i);
        out[i] = (mixer & (1u << i)) ? 0 : volume;
        if (!(mixer & (8u << i)) && volume > noise)
            noise = volume;
    }
    out[3] = noise;
    return 4;
}

/* What each voice played since about a frame ago, not what it plays at this instant: notes
 * shorter than a frame, pulses between two loads of their length counters and DPCM drums
 * come and go between two reads of the meters. */
unsigned meter_nes(const nesapu* chip, uint8_t* out) {
    for (unsigned i = 0; i < NESAPU_VOICES; i++)
        out[i] = chip->heard[i] > chip->held[i] ? chip->heard[i] : chip->held[i];
    return NESAPU_VOICES;
}

unsigned meter_scc(const scc* chip, uint8_t* out) {
    for (unsigned i = 0; i < 5; i++)
        out[i] = (chip->enable & (1u << i)) ? (uint8_t)(chip->ch[i].volume & 15u) : 0;
    return 5;
}

unsigned meter_ym2151(const ym2151* chip, uint8_t* out) {
    for (unsigned i = 0; i < 8; i++)
        out[i] = (uint8_t)ym2151_channel_level(chip, i);
    return 8;
}

/* A YM2413 operator's loudness in 3 dB steps: its envelope and the level it plays at. */
static uint8_t opll_level(const ym2413_op* op, uint32_t volume) {
    if (op->state == YM2413_OFF)
        return 0;
    uint32_t att = (op->level >> 16) / 8u + volume;
    return att >= METER_FULL ? 0 : (uint8_t)(METER_FULL - att);
}

static uint8_t louder(uint8_t a, uint8_t b) {
    return a > b ? a : b;
}

unsigned meter_opll(const ym2413* chip, uint8_t* out) {
    for (unsigned i = 0; i < 9; i++)
        out[i] = opll_level(&chip->ch[i].op[1], chip->ch[i].volume);
    if (chip->rhythm & 0x20) {
        /* The drums: hi-hat and tom take their volume from the instrument nibble. */
        const ym2413_channel* c7 = &chip->ch[7];
        const ym2413_channel* c8 = &chip->ch[8];
        out[7] = louder(opll_level(&c7->op[0], c7->instrument), out[7]);
        out[8] = louder(opll_level(&c8->op[0], c8->instrument), out[8]);
    }
    return 9;
}

/* A channel is as loud as its loudest carrier: attenuation from the envelope and total level in
 * 0.094 dB steps, 24 of them (about 2 dB) to a meter step. The DAC meters its byte's swing. */
static uint8_t ym2612_level(const ym2612_channel* c) {
    uint32_t loudest = 0xFFFFu;
    for (unsigned op = 0; op < 4; op++) {
        if (ym2612_carriers[c->algorithm] & (1u << op)) {
            uint32_t att = (c->op[op].env >> 16) + ((uint32_t)c->op[op].tl << 3);
            if (att < loudest)
                loudest = att;
        }
    }
    uint32_t steps = loudest / 24u;
    return steps >= METER_FULL ? 0 : (uint8_t)(METER_FULL - steps);
}

unsigned meter_ym2612(const ym2612* chip, uint8_t* out) {
    for (unsigned i = 0; i < 6; i++) {
        const ym2612_channel* c = &chip->ch[i];
        uint8_t level;
        if (i == 5 && chip->dac_on) {
            uint32_t swing = chip->dac.now >= 128 ? chip->dac.now - 128u : 128u - chip->dac.now;
            swing >>= 3;
            level = (uint8_t)(swing > METER_FULL ? METER_FULL : swing);
        } else {
            level = ym2612_level(c);
        }
        out[i] = c->pan ? level : 0;
    }
    return 6;
}

unsigned meter_opn(const opn* chip, uint8_t* out) {
    uint8_t fm[6];
    meter_ym2612(&chip->fm, fm);
    uint32_t channels = opn_fm_channels(chip->kind);
    unsigned n = 0;
    for (unsigned i = 0; i < 6; i++)
        if (channels >> i & 1u)
            out[n++] = fm[i];
    out[n++] = METER_GAP;
    return n + meter_ay(&chip->ssg, out + n);
}

unsigned meter_dmg(const dmg_map* map, uint8_t running, uint8_t* out) {
    const uint8_t* w = map->written;
    static const uint8_t wave_volume[4] = {0, 15, 8, 4}; /* NR32 bits 5-6: off, 1, 1/2, 1/4 */
    static const uint8_t envelope_reg[4] = {DMG_NR12, DMG_NR22, 0, DMG_NR42};
    for (unsigned i = 0; i < 4; i++) {
        uint8_t level = 0;
        if (dmg_dac_on(w, i))
            level =
                i == 2 ? wave_volume[(w[DMG_NR32] >> 5) & 3u] : (uint8_t)(w[envelope_reg[i]] >> 4);
        out[i] = map->powered && (running & (1u << i)) ? level : 0;
    }
    return 4;
}

unsigned meter_engine(const engine* e, uint8_t* out, unsigned room) {
    uint8_t voices[11];
    unsigned n = 0;
    for (uint32_t chips = e->chips; chips != 0; chips &= chips - 1) {
        uint32_t id = (uint32_t)__builtin_ctz(chips);
        unsigned count;
        switch (id) {
#define PLAYED(ROW, NAME, VARIANT, AT, SINCE, COUNT, VARIANT_PLAYS, CLOCK, MIN, MAX, CMD, PORTS, \
               OVERLAYS, COST, LETTERS, STATE, OPS, FLAGS, METER, ...)                         \
    case VGM_##ROW:                                                                            \
    case VGM_##ROW##_2: {                                                                      \
        uint32_t i = id - VGM_##ROW;                                                           \
        (void)i;                                                                               \
        count = METER(&e->STATE, voices);                                                      \
        break;                                                                                 \
    }
#include "chips.def"
            default:
                continue; /* a chip without meters */
        }
        unsigned need = count + (n ? 1u : 0u);
        if (n + need > room) {
            if (n == 0) /* a single chip wider than the room shows its first voices */
                count = room;
            else
                break;
        }
        if (n)
            out[n++] = METER_GAP;
        for (unsigned i = 0; i < count; i++)
            out[n++] = voices[i];
    }
    return n;
}
