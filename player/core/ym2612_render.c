/* The YM2612's channels over a block of output samples: each audible channel's algorithm runs
 * as its kernels (ym2612_kernels.h), chosen once per block; the channels' sum saturates as the
 * chip's does, and the DAC takes channel 6's place. */
#include <stddef.h>

#include "ym2612_internal.h"
#include "ym2612_kernels.h"

/* The ARM kernels (ym2612_kernels.s) read the channels at these offsets. */
_Static_assert(sizeof(ym2612_op) == 44 && offsetof(ym2612_op, phase) == 0 &&
                   offsetof(ym2612_op, step) == 4 && offsetof(ym2612_op, gain) == 16,
               "ym2612_kernels.s: OP_SIZE, OP_PHASE, OP_STEP, OP_GAIN");
_Static_assert(offsetof(ym2612_channel, op) == 0 && offsetof(ym2612_channel, feedback) == 176 &&
                   offsetof(ym2612_channel, feedback_shift) == 189 &&
                   offsetof(ym2612_channel, pan) == 192,
               "ym2612_kernels.s: CH_FEEDBACK, CH_FEEDBACK_SHIFT, CH_PAN");
_Static_assert(YM2612_BLOCK == 32 && KERNEL_BUFFER_ALIGN == 128,
               "ym2612_kernels.s: BLOCK_BYTES, END_BITS");

const uint8_t ym2612_carriers[8] = {8, 8, 8, 8, 0xA, 0xE, 0xE, 0xF};

/* Adds `value` to `n` frames. */
static inline void chip_fill(chip_frame* out, uint32_t n, uint32_t value) {
    for (uint32_t i = 0; i < n; ++i)
        out[i] += value;
}

/* In fast memory on the GBA while a YM2612 tune plays. */
#define HOT LUTEBOX_OVERLAY(ym2612)

static inline void skip_channel(ym2612_channel* c, uint32_t n) {
    for (uint32_t i = 0; i < 4; ++i)
        c->op[i].phase += c->op[i].step * n;
}

/* A channel is heard when it is panned somewhere and one of its carriers sounds. */
static inline int channel_audible(const ym2612_channel* c) {
    uint32_t audible = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (c->op[i].gain)
            audible |= 1u << i;
    return c->pan != 0 && (audible & ym2612_carriers[c->algorithm]) != 0;
}

/* One audible channel for up to a block of samples, its algorithm's routing chosen once. The
 * kernels' buffers end where a block would: the ARM kernels stop at that boundary. */
static HOT void render_channel(ym2612_channel* c, chip_frame* out, uint32_t n) {
    int32_t buffers[2 * YM2612_BLOCK] __attribute__((aligned(KERNEL_BUFFER_ALIGN)));
    int32_t* a = buffers + YM2612_BLOCK - n;
    switch (c->algorithm) {
        case 0: /* 1 > 2 > 3 > 4 */
            ym2612_k_one_into_two(c, a, n);
            ym2612_k_three_into_four_out(c, a, out, n);
            break;
        case 1: /* (1 + 2) > 3 > 4 */
            ym2612_k_one_and_two(c, a, n);
            ym2612_k_three_into_four_out(c, a, out, n);
            break;
        case 2: /* (1 + (2 > 3)) > 4 */
            ym2612_k_two_into_three(c, a, n);
            ym2612_k_one_onto(c, a, n);
            ym2612_k_four_under_a_out(c, a, out, n);
            break;
        case 3: /* ((1 > 2) + 3) > 4 */
            ym2612_k_one_into_two(c, a, n);
            ym2612_k_three_with_a_into_four_out(c, a, out, n);
            break;
        case 4: /* (1 > 2) + (3 > 4) */
            ym2612_k_one_into_two(c, a, n);
            ym2612_k_three_into_four_with_a_out(c, a, out, n);
            break;
        case 5: /* 1 > each of 2, 3, 4 */
            ym2612_k_one_then_two(c, a, n);
            ym2612_k_three_and_four_under_a_out(c, a, out, n);
            break;
        case 6: /* (1 > 2) + 3 + 4 */
            ym2612_k_one_into_two(c, a, n);
            ym2612_k_three_and_four_out(c, a, out, n);
            break;
        default: /* 1 + 2 + 3 + 4 */
            ym2612_k_one_and_two(c, a, n);
            ym2612_k_three_and_four_out(c, a, out, n);
            break;
    }
}

/* Adds the channels' sum to the output, each side saturated at the chip's full scale. Each
 * side is taken to the top half of a word, where the ARM compares it with the limit shifted
 * alike as an immediate. */
static HOT void add_saturated(const chip_frame* mix, chip_frame* out, uint32_t n) {
    const int32_t top = CHIP_FULL_SCALE << 16;
    for (uint32_t i = 0; i < n; ++i) {
        chip_frame f = mix[i];
        int32_t left = (int32_t)(f << 16);
        int32_t right = (int32_t)(f - (uint32_t)(left >> 16)); /* its low half is 0 */
        left = left > top ? top : left < -top ? -top : left;
        right = right > top ? top : right < -top ? -top : right;
        out[i] += (uint32_t)right + (uint32_t)(left >> 16);
    }
}

/* The DAC's 8-bit sample takes the place of channel 6's 14-bit sum: its last level, or the
 * engine's level for each sample (`levels`, when it sets them). */
static HOT void dac_add(const ym2612* y, const uint8_t* levels, chip_frame* out, uint32_t n) {
    uint32_t pan = y->ch[5].pan;
    if (levels == 0) {
        chip_fill(out, n, output_level(((int32_t)y->dac.now - 128) * 64) * pan);
        return;
    }
    for (uint32_t i = 0; i < n; ++i)
        out[i] += output_level(((int32_t)levels[i] - 128) * 64) * pan;
}

/* The FM channels of a block, silent ones skipped; 0 when none sounded. */
static HOT uint32_t render_fm(ym2612* y, const uint8_t* levels, chip_frame* out, uint32_t n) {
    chip_frame mix[YM2612_BLOCK];
    uint32_t sounding = 0, count = y->dac_on;
    for (uint32_t ci = 0; ci < 6; ++ci) {
        ym2612_channel* c = &y->ch[ci];
        if ((ci < 5 || !y->dac_on) && channel_audible(c)) {
            sounding |= 1u << ci;
            count++;
        } else {
            skip_channel(c, n);
            c->feedback[0] = c->feedback[1] = 0;
        }
    }
    /* Three channels at their peak reach the chip's full scale: more add up apart and
     * saturate on the way out. */
    chip_frame* to = out;
    if (count > 3) {
        to = mix;
        uint32_t i = 0; /* four words a pass, stored two at a time */
        for (; i + 4 <= n; i += 4)
            mix[i] = mix[i + 1] = mix[i + 2] = mix[i + 3] = 0;
        for (; i < n; ++i)
            mix[i] = 0;
    }
    for (uint32_t ci = 0; ci < 6; ++ci)
        if (sounding & (1u << ci))
            render_channel(&y->ch[ci], to, n);
    if (y->dac_on)
        dac_add(y, levels, to, n);
    if (to == mix)
        add_saturated(mix, out, n);
    return sounding;
}

LUTEBOX_OVERLAY(ym2612) void ym2612_render(void* chip, chip_frame* out, uint32_t samples) {
    ym2612* y = (ym2612*)chip;
    if (y->refresh_pending)
        ym2612_refresh_pending(y);
    const uint8_t* levels = y->dac.pos + samples <= y->dac.filled ? y->dac.level + y->dac.pos : 0;
    while (samples > 0) {
        if (y->block_left == 0) {
            ym2612_step_block(y);
            y->block_left = YM2612_BLOCK;
        }
        uint32_t n = samples < y->block_left ? samples : y->block_left;
        if (y->fm_quiet) {
            /* No FM channel sounds: DAC bytes, written thousands of times a second, cost
             * next to nothing. */
            if (y->dac_on)
                dac_add(y, levels, out, n);
        } else if (render_fm(y, levels, out, n) == 0) {
            y->fm_quiet = 1;
        }
        out += n;
        if (levels != 0)
            levels += n;
        samples -= n;
        y->block_left = (uint8_t)(y->block_left - n);
    }
}
