/* The YM2413's sample loops: per block, each channel's two operators over the whole block with
 * its waveforms and feedback chosen before the loop, the rhythm's drums, and the chip's mono
 * mix saturated into the stereo buffer.
 *
 * An operator's output is the sine times its gain: up to 2^24. The modulator at full output
 * moves the carrier's phase by 8 pi (four periods) as on the chip; the feedback of the
 * modulator's last two outputs by up to 4 pi (feedback 7), halving with each step down. */
#include "ym2413.h"

/* The carriers' gains come times OUTPUT_GAIN into the mix, which keeps 2^-16 of the sum: a
 * melodic channel at full level peaks at 1024 in the output, so that a tune of several loud
 * channels sounds about as loud as a loud PSG tune. Four or more together at their peaks
 * saturate at CHIP_FULL_SCALE, as a DAC clips, which sines of different notes seldom reach.
 * The sum stays within 32 bits: six melodic channels and five drums at twice their level make
 * 64 * 2^24. */
#define OUTPUT_GAIN 4
#define YM2413_AUDIBLE_GAIN 16 /* 4096 >> 8 */
static inline int32_t output_level(int32_t sum) {
    int32_t v = sum >> 16;
    if (v > (int32_t)CHIP_FULL_SCALE) {
        return CHIP_FULL_SCALE;
    }
    return v < -(int32_t)CHIP_FULL_SCALE ? -(int32_t)CHIP_FULL_SCALE : v;
}

/* The positive half of the sine only, where the instrument asks for it. */
static inline int32_t rectify(int32_t v, const int half) {
    return half ? v & ~(v >> 31) : v;
}

#define SINE_SHIFT 22 /* phase bits below the 1024 steps of the sine */

/* One sample of a channel: the modulator (with its feedback) bends the carrier's phase. */
static inline __attribute__((always_inline)) int32_t fm_sample(const int16_t* sine, uint32_t* mp,
                                                               uint32_t mi, uint32_t* cp,
                                                               uint32_t ci, int32_t mg, int32_t cg,
                                                               int32_t* f1, int32_t* f2,
                                                               uint32_t fb_shift, const int fb,
                                                               const int mhalf, const int chalf) {
    *mp += mi;
    uint32_t at = *mp;
    if (fb) {
        at += (uint32_t)(*f1 + *f2) << fb_shift;
    }
    int32_t m = rectify(sine[at >> SINE_SHIFT], mhalf) * mg;
    if (fb) {
        *f2 = *f1;
        *f1 = m;
    }
    *cp += ci;
    return rectify(sine[(*cp + ((uint32_t)m << 10)) >> SINE_SHIFT], chalf) * cg;
}

/* A channel over the block, two samples a turn to halve the loop's own cost. */
static inline __attribute__((always_inline)) void fm_loop(ym2413_channel* ch, int32_t* mono,
                                                          uint32_t n, uint32_t mi, uint32_t ci,
                                                          int32_t mg, int32_t cg, const int fb,
                                                          const int mhalf, const int chalf) {
    const int16_t* sine = ym2413_sine;
    uint32_t mp = ch->op[0].phase, cp = ch->op[1].phase;
    int32_t f1 = ch->fb1, f2 = ch->fb2;
    uint32_t fb_shift = ch->feedback;
    if (n & 1) {
        *mono++ += fm_sample(sine, &mp, mi, &cp, ci, mg, cg, &f1, &f2, fb_shift, fb, mhalf, chalf);
    }
    for (int32_t* end = mono + (n & ~1u); mono != end; mono += 2) {
        mono[0] += fm_sample(sine, &mp, mi, &cp, ci, mg, cg, &f1, &f2, fb_shift, fb, mhalf, chalf);
        mono[1] += fm_sample(sine, &mp, mi, &cp, ci, mg, cg, &f1, &f2, fb_shift, fb, mhalf, chalf);
    }
    ch->op[0].phase = mp;
    ch->op[1].phase = cp;
    ch->fb1 = f1;
    ch->fb2 = f2;
}

static inline uint32_t vibrato(const ym2413* s, const ym2413_op* op) {
    return op->vib ? op->inc + (uint32_t)((int32_t)(op->inc >> 8) * s->vib_step) : op->inc;
}

/* One two-operator channel; `boost` doubles the bass drum as the chip does. */
LUTEBOX_OVERLAY(ym2413)
static void render_fm(const ym2413* s, ym2413_channel* ch, int32_t* mono, uint32_t n, int boost) {
    uint32_t mi = vibrato(s, &ch->op[0]), ci = vibrato(s, &ch->op[1]);
    int32_t mg = ch->op[0].gain, cg = (ch->op[1].gain * OUTPUT_GAIN) << boost;
    /* Below 48 dB down a carrier's output stays under one step of the 8-bit sound: silent. */
    if (ch->op[1].gain < YM2413_AUDIBLE_GAIN) {
        ch->op[0].phase += mi * n;
        ch->op[1].phase += ci * n;
        return;
    }
    switch ((ch->feedback != 0) | ch->op[0].half << 1 | ch->op[1].half << 2) {
        case 0:
            fm_loop(ch, mono, n, mi, ci, mg, cg, 0, 0, 0);
            break;
        case 1:
            fm_loop(ch, mono, n, mi, ci, mg, cg, 1, 0, 0);
            break;
        case 2:
            fm_loop(ch, mono, n, mi, ci, mg, cg, 0, 1, 0);
            break;
        case 3:
            fm_loop(ch, mono, n, mi, ci, mg, cg, 1, 1, 0);
            break;
        case 4:
            fm_loop(ch, mono, n, mi, ci, mg, cg, 0, 0, 1);
            break;
        case 5:
            fm_loop(ch, mono, n, mi, ci, mg, cg, 1, 0, 1);
            break;
        case 6:
            fm_loop(ch, mono, n, mi, ci, mg, cg, 0, 1, 1);
            break;
        default:
            fm_loop(ch, mono, n, mi, ci, mg, cg, 1, 1, 1);
            break;
    }
}

/* The noise of the snare, hi-hat and cymbal: a 23-bit shift register. */
#define NOISE_TAPS 0x420000u

/* Sine steps the hi-hat plays: by the combined phase bit, then the noise. */
#define HH_HIGH 0xD0u
#define HH_LOW (0xD0u >> 2)

/* Hi-hat and snare (channel 8's operators), tom and cymbal (channel 9's) from their own phases
 * and the noise, each at twice a melodic operator's level as on the chip. */
LUTEBOX_OVERLAY(ym2413) static void render_drums(ym2413* s, int32_t* mono, uint32_t n) {
    ym2413_channel* c7 = &s->ch[7];
    ym2413_channel* c8 = &s->ch[8];
    const int16_t* sine = ym2413_sine;
    uint32_t hp = c7->op[0].phase, sp = c7->op[1].phase;
    uint32_t tp = c8->op[0].phase, yp = c8->op[1].phase;
    uint32_t hi = c7->op[0].inc, si = c7->op[1].inc, ti = c8->op[0].inc, yi = c8->op[1].inc;
    int32_t hg = c7->op[0].gain * 2 * OUTPUT_GAIN, sg = c7->op[1].gain * 2 * OUTPUT_GAIN;
    int32_t tg = c8->op[0].gain * 2 * OUTPUT_GAIN, yg = c8->op[1].gain * 2 * OUTPUT_GAIN;
    uint32_t noise = s->noise;
    if ((hg | sg | tg | yg) == 0) {
        hp += hi * n;
        sp += si * n;
        tp += ti * n;
        yp += yi * n;
    } else {
        for (uint32_t i = 0; i < n; i++) {
            hp += hi;
            sp += si;
            tp += ti;
            yp += yi;
            uint32_t bit = noise & 1u;
            noise = (noise >> 1) ^ (-bit & NOISE_TAPS);
            uint32_t h = hp >> SINE_SHIFT, y = yp >> SINE_SHIFT;
            uint32_t ring = ((((h >> 2) ^ (h >> 7)) | (h >> 3)) | ((y >> 3) ^ (y >> 5))) & 1u;
            uint32_t hh =
                ring ? (bit ? 0x200u | HH_HIGH : 0x200u | HH_LOW) : (bit ? HH_LOW : HH_HIGH);
            uint32_t sd = ((sp >> (SINE_SHIFT + 8)) & 1u) ? 0x200u : 0x100u;
            sd ^= bit << 8;
            uint32_t cy = ring ? 0x300u : 0x100u;
            mono[i] += sine[hh] * hg + sine[sd] * sg + sine[tp >> SINE_SHIFT] * tg + sine[cy] * yg;
        }
    }
    c7->op[0].phase = hp;
    c7->op[1].phase = sp;
    c8->op[0].phase = tp;
    c8->op[1].phase = yp;
    s->noise = noise;
}

LUTEBOX_OVERLAY(ym2413) void ym2413_render(void* chip, chip_frame* out, uint32_t samples) {
    ym2413* s = (ym2413*)chip;
    int32_t mono[YM2413_BLOCK];
    if (s->stale | s->user_changed) {
        ym2413_take_changes(s);
    }
    while (samples != 0) {
        if (s->block_left == 0) {
            ym2413_update(s, YM2413_BLOCK);
            s->block_left = YM2413_BLOCK;
        } else if (s->written) {
            ym2413_update(s, 0);
        }
        uint32_t n = samples < s->block_left ? samples : s->block_left;
        s->block_left = (uint8_t)(s->block_left - n);
        for (uint32_t i = 0; i < n; i += 4) { /* the buffer has room for whole fours */
            mono[i] = 0;
            mono[i + 1] = 0;
            mono[i + 2] = 0;
            mono[i + 3] = 0;
        }
        int rhythm = (s->rhythm & 0x20) != 0;
        for (uint32_t c = 0; c < (rhythm ? 6u : 9u); c++) {
            render_fm(s, &s->ch[c], mono, n, 0);
        }
        if (rhythm) {
            render_fm(s, &s->ch[6], mono, n, 1);
            render_drums(s, mono, n);
        }
        for (uint32_t i = 0; i < n; i++) {
            out[i] += (uint32_t)output_level(mono[i]) * CHIP_PAN_BOTH;
        }
        out += n;
        samples -= n;
    }
}
