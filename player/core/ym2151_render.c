/* The YM2151's operators at work: each block, channel after channel, a channel as two loops
 * of two operators each (M1 and C1, then M2 and C2), with the routing of its connection fixed
 * in each loop and the modulation between the two passed through a block buffer. A silent
 * operator runs all the same (it adds nothing and modulates nothing): one path, whose cost is
 * that of the busiest case. Carriers add into one mono sum per set of sides (left, right,
 * both), which meet in the packed output at the block's end.
 *
 * On the GBA the loops are ARM code (gba/ym2151_pairs.s); the C loops here compute the same
 * samples for the host, and a test holds the two together. */
#include <stddef.h>

#include "ym2151.h"
#include "ym2151_tables.h"

/* The operators that reach the output, as bits by operator index (M1, M2, C1, C2). */
LUTEBOX_OVERLAY_DATA(ym2151)
static const uint8_t carrier_mask[8] = {0x8, 0x8, 0x8, 0x8, 0xC, 0xE, 0xE, 0xF};

/* A modulator's 14-bit output moves the phase of the next by half its value in 1/1024 of a
 * cycle: 2^21 of the 32-bit phase per unit. */
#define MOD_SHIFT 21
/* Carriers reach the chip's mix at an eighth of their 14-bit level, so that the eight
 * channels' sum fits one side of a packed sample; the chip's DAC saturates at
 * CHIP_FULL_SCALE. */
#define OUT_SHIFT 3
#define PHASE_SHIFT (32 - YM2151_SINE_BITS)
/* The sine entry's byte offset is the phase's top bits less one, its lowest cleared: one
 * instruction with the mask in a register. */
#define SINE_BYTES_MASK ((1u << (YM2151_SINE_BITS + 1)) - 2u)

/* The sums of the carriers of the channels heard on the left only, the right only and both. */
enum { SIDE_LEFT = 0, SIDE_RIGHT, SIDE_BOTH };

/* A block's buffers for each set of sides: the modulation chains B and A of its channels, and
 * its sum. A block of n samples fills the last n entries of each, so that a loop ends where a
 * sum's 128-byte line ends: the assembly loops test their pointer for it, and keep their
 * registers for the operators. Within a set, A lies YM2151_BLOCK entries before the sum and B
 * twice as far. */
typedef struct side_buffers {
    int32_t b[YM2151_BLOCK];
    int32_t a[YM2151_BLOCK];
    int32_t sum[YM2151_BLOCK];
} side_buffers;
typedef struct block_buffers {
    side_buffers side[3];
} block_buffers;
#define A_BEFORE YM2151_BLOCK
#define B_BEFORE (2 * YM2151_BLOCK)

static inline int32_t sine_at(const int16_t* sine, uint32_t phase) {
    return *(const int16_t*)((const uint8_t*)sine +
                             ((phase >> (PHASE_SHIFT - 1)) & SINE_BYTES_MASK));
}

static inline uint32_t mod_phase(int32_t value) {
    return (uint32_t)value << MOD_SHIFT;
}

/* Channel 8's last operator with noise on: plus or minus its level (op->gain holds it, linear
 * in the attenuation) as the noise register's output bit says. Its phase runs on in the
 * channel's loops. */
LUTEBOX_OVERLAY(ym2151)
static void noise_to_side(ym2151* s, ym2151_op* op, int32_t* side, uint32_t n) {
    uint32_t time = s->noise_time, step = s->noise_step, lfsr = s->noise_lfsr;
    int32_t level = op->gain >> OUT_SHIFT;
    for (uint32_t i = 0; i < n; i++) {
        time += step;
        if (time >> 16) {
            time &= 0xFFFFu;
            lfsr = (lfsr >> 1) | (((lfsr ^ (lfsr >> 3)) & 1u) << 16);
        }
        side[i] += (lfsr & 1u) ? -level : level;
    }
    s->noise_time = time;
    s->noise_lfsr = lfsr;
}

/* A channel's loop over the n samples of a block from `side`, the first of its sum's. */
typedef void pair_fn(ym2151_channel* c, int32_t* side, uint32_t n);

#ifdef LUTEBOX_YM2151_ARM
/* The GBA runs the loops of ym2151_pairs.s, which keep to these places in the state. */
_Static_assert(sizeof(ym2151_op) == 32 && offsetof(ym2151_op, inc) == 4 &&
                   offsetof(ym2151_op, gain) == 14 && offsetof(ym2151_channel, fb) == 128 &&
                   offsetof(ym2151_channel, connect) == 140,
               "ym2151_pairs.s reads the channel at these offsets");
_Static_assert(offsetof(side_buffers, sum) - offsetof(side_buffers, a) == 128 &&
                   offsetof(side_buffers, sum) - offsetof(side_buffers, b) == 256,
               "ym2151_pairs.s finds A and B at these distances before the sum");
pair_fn ym2151_m1_c1_chain, ym2151_m1_c1_sum, ym2151_m1_c1_apart, ym2151_m1_c1_out,
    ym2151_m1_a_c1_out, ym2151_m1_c1_both_out, ym2151_a_m2_c2_out, ym2151_b_m2_c2_with_a_out,
    ym2151_m2_c2_with_a_out, ym2151_m2_c2_out, ym2151_a_m2_a_c2_both_out, ym2151_m2_c2_both_out;
#else
/* Two operators in one loop, x before y. x's modulation: none, M1's feedback, or buffer A or
 * B; y's: none, x, buffer A, or x and buffer A together; where their outputs go: `to`. The
 * kinds are constants where the wrappers below call it, so each wrapper is one plain loop. */
enum { X_FREE, X_FEEDBACK, X_FROM_A, X_FROM_B };
enum { Y_FREE, Y_FROM_X, Y_FROM_A, Y_FROM_X_AND_A };
enum {
    TO_A_Y,          /* y modulates on through A */
    TO_A_X_AND_Y,    /* both modulate on through A */
    TO_A_X_B_Y,      /* x through A, y through B */
    TO_SIDE_Y,       /* y is a carrier */
    TO_A_X_SIDE_Y,   /* x through A, y a carrier */
    TO_SIDE_X_AND_Y, /* both are carriers */
};

static inline __attribute__((always_inline)) void pair_loop(ym2151_channel* c, ym2151_op* x,
                                                            ym2151_op* y, int32_t* side, uint32_t n,
                                                            int x_mod, int y_mod, int to) {
    const int16_t* sine = ym2151_sine;
    int32_t* a = side - A_BEFORE;
    int32_t* b = side - B_BEFORE;
    uint32_t px = x->phase, ix = x->inc, py = y->phase, iy = y->inc;
    int32_t gx = x->gain, gy = y->gain;
    /* M1's last two outputs; with FL 0 they feed nothing back but are kept all the same. */
    int32_t f0 = c->fb[0], f1 = c->fb[1];
    uint32_t fl = (c->connect >> 3) & 7u, shift = 12u + fl;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t at = px;
        if (x_mod == X_FEEDBACK)
            at += fl ? (uint32_t)(f0 + f1) << shift : 0u;
        else if (x_mod == X_FROM_A)
            at += mod_phase(a[i]);
        else if (x_mod == X_FROM_B)
            at += mod_phase(b[i]);
        int32_t sx = sine_at(sine, at) * gx;
        int32_t vx = sx >> 15;
        if (x_mod == X_FEEDBACK) {
            f0 = f1;
            f1 = vx;
        }
        px += ix;
        uint32_t bt = py;
        if (y_mod == Y_FROM_X)
            bt += mod_phase(vx);
        else if (y_mod == Y_FROM_A)
            bt += mod_phase(a[i]);
        else if (y_mod == Y_FROM_X_AND_A)
            bt += mod_phase(vx + a[i]);
        int32_t sy = sine_at(sine, bt) * gy;
        py += iy;
        if (to == TO_A_Y) {
            a[i] = sy >> 15;
        } else if (to == TO_A_X_AND_Y) {
            a[i] = vx + (sy >> 15);
        } else if (to == TO_A_X_B_Y) {
            a[i] = vx;
            b[i] = sy >> 15;
        } else if (to == TO_SIDE_Y) {
            side[i] += sy >> (15 + OUT_SHIFT);
        } else if (to == TO_A_X_SIDE_Y) {
            a[i] = vx;
            side[i] += sy >> (15 + OUT_SHIFT);
        } else {
            side[i] += (sx >> (15 + OUT_SHIFT)) + (sy >> (15 + OUT_SHIFT));
        }
    }
    x->phase = px;
    y->phase = py;
    if (x_mod == X_FEEDBACK) {
        c->fb[0] = f0;
        c->fb[1] = f1;
    }
}

/* The loops of M1 and C1, and those of M2 and C2. */
#define FIRST_PAIR(name, y_mod, to)                                                         \
    LUTEBOX_OVERLAY(ym2151)                                                                 \
    static void name(ym2151_channel* c, int32_t* side, uint32_t n) {                        \
        pair_loop(c, &c->op[YM2151_M1], &c->op[YM2151_C1], side, n, X_FEEDBACK, y_mod, to); \
    }
#define SECOND_PAIR(name, x_mod, y_mod, to)                                            \
    LUTEBOX_OVERLAY(ym2151)                                                            \
    static void name(ym2151_channel* c, int32_t* side, uint32_t n) {                   \
        pair_loop(c, &c->op[YM2151_M2], &c->op[YM2151_C2], side, n, x_mod, y_mod, to); \
    }

FIRST_PAIR(ym2151_m1_c1_chain, Y_FROM_X, TO_A_Y)
FIRST_PAIR(ym2151_m1_c1_sum, Y_FREE, TO_A_X_AND_Y)
FIRST_PAIR(ym2151_m1_c1_apart, Y_FREE, TO_A_X_B_Y)
FIRST_PAIR(ym2151_m1_c1_out, Y_FROM_X, TO_SIDE_Y)
FIRST_PAIR(ym2151_m1_a_c1_out, Y_FROM_X, TO_A_X_SIDE_Y)
FIRST_PAIR(ym2151_m1_c1_both_out, Y_FREE, TO_SIDE_X_AND_Y)
SECOND_PAIR(ym2151_a_m2_c2_out, X_FROM_A, Y_FROM_X, TO_SIDE_Y)
SECOND_PAIR(ym2151_b_m2_c2_with_a_out, X_FROM_B, Y_FROM_X_AND_A, TO_SIDE_Y)
SECOND_PAIR(ym2151_m2_c2_with_a_out, X_FREE, Y_FROM_X_AND_A, TO_SIDE_Y)
SECOND_PAIR(ym2151_m2_c2_out, X_FREE, Y_FROM_X, TO_SIDE_Y)
SECOND_PAIR(ym2151_a_m2_a_c2_both_out, X_FROM_A, Y_FROM_A, TO_SIDE_X_AND_Y)
SECOND_PAIR(ym2151_m2_c2_both_out, X_FREE, Y_FREE, TO_SIDE_X_AND_Y)
#endif

/* Each connection as its two loops:
 *   0: M1 > C1 > A, A > M2 > C2          4: M1 > C1, M2 > C2
 *   1: M1 + C1 > A, A > M2 > C2          5: M1 > A and > C1, A > M2, A > C2
 *   2: M1 > A, C1 > B, B > M2, M2 + A > C2   6: M1 > C1, M2, C2
 *   3: M1 > C1 > A, M2 + A > C2           7: M1, C1, M2, C2 */
typedef struct pair_plan {
    pair_fn* first;
    pair_fn* second;
} pair_plan;

LUTEBOX_OVERLAY_DATA(ym2151)
static const pair_plan pair_plans[8] = {
    {ym2151_m1_c1_chain, ym2151_a_m2_c2_out},
    {ym2151_m1_c1_sum, ym2151_a_m2_c2_out},
    {ym2151_m1_c1_apart, ym2151_b_m2_c2_with_a_out},
    {ym2151_m1_c1_chain, ym2151_m2_c2_with_a_out},
    {ym2151_m1_c1_out, ym2151_m2_c2_out},
    {ym2151_m1_a_c1_out, ym2151_a_m2_a_c2_both_out},
    {ym2151_m1_c1_out, ym2151_m2_c2_both_out},
    {ym2151_m1_c1_both_out, ym2151_m2_c2_both_out},
};

/* Renders one channel into the sum of its sides: its two loops, whatever operators sound (a
 * silent one adds nothing and modulates nothing), and on channel 8 with noise on, the noise
 * in place of C2. */
static inline __attribute__((always_inline)) void render_channel(ym2151* s, ym2151_channel* c,
                                                                 int noise, block_buffers* buf,
                                                                 uint32_t n) {
    uint32_t con = c->connect & 7u;
    const ym2151_op* op = c->op;
    uint32_t sounding = (op[0].gain != 0) | (op[1].gain != 0) << 1 | (op[2].gain != 0) << 2 |
                        (op[3].gain != 0) << 3;
    if ((sounding & carrier_mask[con]) == 0 || c->pan == 0) {
        for (int i = 0; i < 4; i++)
            c->op[i].phase += c->op[i].inc * n;
        c->fb[0] = c->fb[1] = 0;
        return;
    }
    int32_t* side = buf->side[((c->connect >> 6) & 3u) - 1u].sum + (YM2151_BLOCK - n);
    ym2151_op* c2 = &c->op[YM2151_C2];
    uint16_t noise_level = c2->gain;
    if (noise)
        c2->gain = 0;
    const pair_plan* plan = &pair_plans[con];
    plan->first(c, side, n);
    if ((sounding & 1u) == 0)
        c->fb[0] = c->fb[1] = 0; /* a silent M1 feeds nothing back */
    plan->second(c, side, n);
    if (noise) {
        c2->gain = noise_level;
        noise_to_side(s, c2, side, n);
    }
}

static inline int32_t saturate(int32_t v) {
    if (v > CHIP_FULL_SCALE)
        return CHIP_FULL_SCALE;
    return v < -CHIP_FULL_SCALE ? -CHIP_FULL_SCALE : v;
}

/* Adds the sides' sums to the output, each side saturated as the chip's DAC saturates. */
LUTEBOX_OVERLAY(ym2151)
static void add_sides(const block_buffers* buf, uint32_t sides, chip_frame* out, uint32_t n) {
    const int32_t* both = buf->side[SIDE_BOTH].sum + (YM2151_BLOCK - n);
    if (sides == 1u << SIDE_BOTH) {
        for (uint32_t i = 0; i < n; i++)
            out[i] += (uint32_t)saturate(both[i]) * CHIP_PAN_BOTH;
        return;
    }
    const int32_t* left = buf->side[SIDE_LEFT].sum + (YM2151_BLOCK - n);
    const int32_t* right = buf->side[SIDE_RIGHT].sum + (YM2151_BLOCK - n);
    for (uint32_t i = 0; i < n; i++)
        out[i] += chip_pack(saturate(left[i] + both[i]), saturate(right[i] + both[i]));
}

LUTEBOX_OVERLAY(ym2151) void ym2151_render(void* chip, chip_frame* out, uint32_t samples) {
    ym2151* s = (ym2151*)chip;
    /* The buffers on a 128-byte line, as the loops' ends need. */
    int32_t room[sizeof(block_buffers) / 4 + 31];
    block_buffers* buf = (block_buffers*)(((uintptr_t)room + 127u) & ~(uintptr_t)127u);
    while (samples != 0) {
        uint32_t left = s->block_left;
        if (left == 0 || s->written) {
            uint32_t ahead = left == 0 ? YM2151_BLOCK : 0u;
            ym2151_step_block(s, ahead);
            left += ahead;
        }
        uint32_t n = samples < left ? samples : left;
        s->block_left = (uint8_t)(left - n);
        int noise = (s->noise & 0x80u) != 0;
        /* The sides some channel adds to this block. */
        uint32_t sides = 0;
        for (int ch = 0; ch < 8; ch++) {
            const ym2151_channel* c = &s->ch[ch];
            if (!c->idle && c->pan != 0)
                sides |= 1u << (((c->connect >> 6) & 3u) - 1u);
        }
        if (sides != 0) {
            /* Only the sum of both sides, or all three (add_sides reads them so). */
            for (uint32_t k = sides == 1u << SIDE_BOTH ? SIDE_BOTH : 0; k < 3; k++) {
                int32_t* sum = buf->side[k].sum + (YM2151_BLOCK - n);
                for (uint32_t i = 0; i < n; i++)
                    sum[i] = 0;
            }
        }
        /* Channels on no side render nothing, but their phases run on all the same. */
        for (int ch = 0; ch < 8; ch++) {
            if (!s->ch[ch].idle)
                render_channel(s, &s->ch[ch], noise && ch == 7, buf, n);
        }
        if (sides != 0)
            add_sides(buf, sides, out, n);
        out += n;
        samples -= n;
    }
}
