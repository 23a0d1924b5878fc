#include "mixer.h"

/* 32768 * 2^(k/32): the fraction of the volume modifier's factor. */
static const uint16_t pow2_fraction[32] = {32768, 33486, 34219, 34968, 35734, 36516, 37316, 38133,
                                           38968, 39821, 40693, 41584, 42495, 43425, 44376, 45348,
                                           46341, 47356, 48393, 49452, 50535, 51642, 52773, 53928,
                                           55109, 56316, 57549, 58809, 60097, 61413, 62757, 64132};

/* Each chip's level (mixer.h), set so that the typical real tune of every family plays equally
 * loud: the median RMS over each family's real tunes, measured with bench/real_tune_bench (the
 * output heard, without its constant part: some chips' output sits above zero), is brought to
 * about -20 dB against the rail, where the Game Boy's tunes play on the GBA's own channels at
 * their 50 % share (their level is the hardware's, see dmg.c). The FM chips, whose medians lie
 * within 2.5 dB of that, keep a whole doubling: any other level costs the mixer a multiply per
 * sample, about 5 % of a frame at 18,157 Hz (real_tune_bench), which only the light PSG chips
 * can spare. Medians measured at level 0 (dB against the rail; tunes):
 *   SN76489 -22.4 (35 Master System, Game Gear)    AY-3-8910 -14.6 (40 MSX, Spectrum, ST)
 *   NES APU -23.2 (35)                             SCC -18.0 (14 MSX, with its AY)
 *   YM2612 -18.3 (50 Mega Drive, with its SN76489) YM2151 -19.2 (39 arcade, X68000)
 *   YM2413 -17.9 (11)                              YM2203 -19.8 (25)
 *   Game Boy -20.5 (41)
 * The YM2608 and YM2610 play on the YM2612's core and keep its level: the collection has one real
 * Neo Geo tune (-20.8 dB at level 0, on target) and no real PC-98 one, only a compiler's test
 * files of single features (ADPCM, which is not played, SSG alone), no typical tune.
 * For comparison, VGMPlay weights its own cores (whose full scales differ from ours) 0x80 for
 * the SN76489, 0x100 for the AY, NES APU, YM2612, YM2151 and YM2203, 0x200 for the YM2413, 0x80
 * for the YM2608 and YM2610, 0xA0 for the SCC and 0xC0 for the Game Boy. A second chip of a
 * kind plays at the first one's level. The SN76489 stays at 0 (2 dB under the others' typical
 * tune, within the families' spread): its four channels at full volume together already reach
 * the rail there, and at +1 dB 5 % of such a chord's samples are cut. The levels stand in the
 * chip table (chips.def). */
const int8_t mixer_chip_level[VGM_SOFT_CHIPS] = {
#define PLAYED(ROW, NAME, VARIANT, AT, SINCE, COUNT, VARIANT_PLAYS, CLOCK, MIN, MAX, CMD, PORTS, \
               OVERLAYS, COST, LETTERS, STATE, OPS, FLAGS, METER, LEVEL)                       \
    [VGM_##ROW] = LEVEL, [VGM_##ROW##_2] = LEVEL,
#include "chips.def"
};

/* Which chip of a tune leads its level, first first: the FM chip beside the PSG chips of its
 * machine (Mega Drive, MSX, the VRC7 beside the NES APU), the SCC beside the AY-3-8910 of its
 * cartridge's MSX, and so on down to the SN76489. */
static const uint8_t lead_order[] = {VGM_YM2610, VGM_YM2608, VGM_YM2203, VGM_YM2413, VGM_YM2151,
                                     VGM_YM2612, VGM_SCC,    VGM_NESAPU, VGM_AY8910, VGM_SN76489};

int32_t mixer_lead_level(uint32_t chips) {
    for (uint32_t i = 0; i < sizeof lead_order; i++) {
        if (chips & (VGM_HAS(lead_order[i]) | VGM_HAS(lead_order[i] + 1u))) {
            return mixer_chip_level[lead_order[i]];
        }
    }
    return 0;
}

/* The largest shift of the mixer's quick path: up to it the moved-up halves stay within 16 bits
 * (mixer_output). */
#define QUICK_SHIFT_MAX 7u

/* The 8-bit output's peak. */
#define OUTPUT_PEAK 127

int32_t mixer_modifier(uint8_t volume_modifier) {
    int32_t m = volume_modifier <= 0xC0 ? volume_modifier : (int32_t)volume_modifier - 256;
    return m == -63 ? -64 : m;
}

/* gain / 2^shift = 2^((modifier + level) / 32) * volume / VGM_VOLUME_FULL / 2^MIXER_BASE_SHIFT,
 * with the gain below 2^15 so that a 16-bit sum times it stays within 32 bits. When that is a
 * power of two the shift alone does it: the usual case (no modifier, no fade, a chip level of
 * whole doublings) costs no multiply. */
static void update_gain_and_shift(chip_mixer* m) {
    int32_t exponent = m->modifier + m->level;
    int32_t whole = exponent >> 5; /* floor: -4 .. 8 */
    uint32_t fraction = pow2_fraction[exponent & 31];
    if (fraction == 32768u && m->volume == VGM_VOLUME_FULL && whole <= MIXER_BASE_SHIFT) {
        m->gain = 1;
        m->shift = (uint32_t)(MIXER_BASE_SHIFT - whole);
        return;
    }
    /* fraction * volume is the factor times 2^23; shifted by `whole` and the base shift. */
    uint64_t exact = ((uint64_t)fraction * m->volume) << 8; /* factor * 2^31 */
    int32_t shift = 31 + MIXER_BASE_SHIFT - whole;
    uint32_t drop = 0;
    while ((exact >> drop) >= 0x8000u)
        ++drop;
    uint64_t gain = drop ? (exact + (1u << (drop - 1))) >> drop : exact;
    shift -= (int32_t)drop;
    for (; shift > 30; --shift)
        gain >>= 1; /* only a silent or all but silent volume gets here */
    m->gain = (int32_t)gain;
    m->shift = (uint32_t)shift;
}

/* The gain, and the constants of the quick path when the gain is a shift alone (mixer_output).
 * A gain of 1 is a shift alone: any other gain is 2^14 or more, or comes with a shift of 30. */
static void update_gain(chip_mixer* m) {
    update_gain_and_shift(m);
    uint32_t shift = m->shift;
    if (m->gain == 1 && shift >= 1 && shift <= QUICK_SHIFT_MAX) {
        m->quick_bias = ((1u << (shift - 1)) + (128u << shift)) * 0x10001u;
        m->quick_outside = ((0xFFFFu << (8 + shift)) & 0xFFFFu) * 0x10001u;
    } else {
        m->quick_bias = m->quick_outside = 0;
    }
}

void mixer_reset(chip_mixer* m, uint8_t volume_modifier, uint32_t chips) {
    m->modifier = mixer_modifier(volume_modifier);
    m->level = mixer_lead_level(chips);
    m->volume = VGM_VOLUME_FULL;
    m->clipped = 0;
    update_gain(m);
}

void mixer_set_volume(chip_mixer* m, uint32_t volume) {
    m->volume = volume > VGM_VOLUME_FULL ? VGM_VOLUME_FULL : volume;
    update_gain(m);
}

/* Cuts a sample to the 8-bit range, counting the cut. */
#define CLIP(v, clipped)                                       \
    do {                                                       \
        if ((uint32_t)((v) + 128) > 255u) {                    \
            (v) = ((v) >> 31) ^ OUTPUT_PEAK; /* -128 or 127 */ \
            ++(clipped);                                       \
        }                                                      \
    } while (0)

/* A word of the output buffers, written four samples at once: the buffers lie in EWRAM on the
 * GBA, where a byte costs as much to store as a word. */
typedef uint32_t __attribute__((may_alias)) output_word;

/* One packed frame to its two 8-bit samples (left in bits 0-7, right in bits 8-15): scaled by
 * the gain, rounded, and cut to the range; the accumulator is cleared. */
static inline __attribute__((always_inline)) uint32_t mix_frame(chip_frame* acc, int32_t gain,
                                                                int32_t half, uint32_t shift,
                                                                uint32_t* clipped) {
    chip_frame f = *acc;
    *acc = 0;
    int32_t l = (chip_left(f) * gain + half) >> shift;
    int32_t r = (chip_right(f) * gain + half) >> shift;
    CLIP(l, *clipped);
    CLIP(r, *clipped);
    return (uint8_t)l | (uint32_t)(uint8_t)r << 8;
}

/* Frames through mix_frame one by one: the few before the output's words line up, and after
 * the last whole word. */
LUTEBOX_HOT static void mix_bytes(chip_frame* acc, uint8_t* l8, uint8_t* r8, uint32_t n,
                                  int32_t gain, int32_t half, uint32_t shift, uint32_t* clipped) {
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t lr = mix_frame(acc + i, gain, half, shift, clipped);
        l8[i] = (uint8_t)lr;
        r8[i] = (uint8_t)(lr >> 8);
    }
}

/* Four frames through mix_frame, to a word of each output buffer. */
LUTEBOX_HOT static void mix_four(chip_frame* acc, uint8_t* l8, uint8_t* r8, int32_t gain,
                                 int32_t half, uint32_t shift, uint32_t* clipped) {
    uint32_t a = mix_frame(acc, gain, half, shift, clipped);
    uint32_t b = mix_frame(acc + 1, gain, half, shift, clipped);
    uint32_t c = mix_frame(acc + 2, gain, half, shift, clipped);
    uint32_t d = mix_frame(acc + 3, gain, half, shift, clipped);
    *(output_word*)l8 = (a & 0xFFu) | (b & 0xFFu) << 8 | (c & 0xFFu) << 16 | (d & 0xFFu) << 24;
    *(output_word*)r8 = a >> 8 | (b >> 8) << 8 | (c >> 8) << 16 | (d >> 8) << 24;
}

/* The usual case: no gain (a gain of 1 scales nothing), only a shift (the base one, or that of a
 * level or modifier of whole doublings). A frame plus `bias` holds both sides, each moved up by
 * 128 output steps, as two clean unsigned halves; when neither half has a bit at or above
 * 256 << shift, neither side clips, and both output bytes are shifts of it (the 128 taken off
 * again by flipping the top bit). Four frames at once take that path together, or the general
 * one. update_gain works out `bias` and `outside` for the shift. */
LUTEBOX_HOT void mixer_output(chip_mixer* m, chip_frame* acc, int8_t* left, int8_t* right,
                              uint32_t n) {
    const uint32_t shift = m->shift;
    const int32_t half = shift ? (int32_t)(1u << (shift - 1)) : 0; /* rounds to nearest */
    const int32_t gain = m->gain;
    const uint32_t bias = m->quick_bias, outside = m->quick_outside;
    const int quick = outside != 0;
    uint8_t* l8 = (uint8_t*)left;
    uint8_t* r8 = (uint8_t*)right;
    uint32_t clipped = 0;
    uint32_t i = 0;
    /* Both buffers step together a word at a time where their words line up. */
    if ((((uintptr_t)l8 ^ (uintptr_t)r8) & 3u) == 0) {
        i = (uint32_t)(-(uintptr_t)l8 & 3u);
        if (i > n)
            i = n;
        mix_bytes(acc, l8, r8, i, gain, half, shift, &clipped);
        for (; i + 4 <= n; i += 4) {
            if (quick) {
                uint32_t a = acc[i] + bias, b = acc[i + 1] + bias;
                uint32_t c = acc[i + 2] + bias, d = acc[i + 3] + bias;
                if (((a | b | c | d) & outside) == 0) {
                    acc[i] = acc[i + 1] = acc[i + 2] = acc[i + 3] = 0;
                    const uint32_t low = shift, high = 16 + shift;
                    *(output_word*)(l8 + i) =
                        ((a >> low & 0xFFu) | (b >> low & 0xFFu) << 8 | (c >> low & 0xFFu) << 16 |
                         (d >> low & 0xFFu) << 24) ^
                        0x80808080u;
                    *(output_word*)(r8 + i) =
                        (a >> high | (b >> high) << 8 | (c >> high) << 16 | (d >> high) << 24) ^
                        0x80808080u;
                    continue;
                }
            }
            mix_four(acc + i, l8 + i, r8 + i, gain, half, shift, &clipped);
        }
    }
    mix_bytes(acc + i, l8 + i, r8 + i, n - i, gain, half, shift, &clipped);
    m->clipped += clipped;
}
