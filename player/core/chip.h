/* The interface every software sound chip of the player shares, and the buffer they render
 * into.
 *
 * A chip is reset with its clock, its variant flags and the output rate, takes register writes
 * as the tune makes them, and adds its output for a run of samples to a stereo accumulation
 * buffer. The interpreter renders up to each command's sample position, applies the command,
 * and goes on; the mixer turns the sum of all chips into the FIFO's 8-bit samples.
 *
 * The accumulation buffer holds one 32-bit word per sample with both sides packed: the left
 * sample in the low half, the right one in the high half, each a 16-bit two's complement
 * value. Adding a packed word to a packed word adds both sides at once (the carry out of the
 * low half is exactly what the high half needs), so a channel adds its stereo output with one
 * load, one add and one store per sample. That stays exact as long as neither side leaves the
 * 16-bit range: every chip keeps its loudest output within CHIP_FULL_SCALE per side, and eight
 * chips at full scale still fit. */
#ifndef LUTEBOX_CHIP_H
#define LUTEBOX_CHIP_H

#include <stdint.h>

#include "placement.h"
#include "vgm.h" /* LUTEBOX_HOT */

#ifdef __cplusplus
extern "C" {
#endif

/* The loudest a chip gets on one side, all of its channels at their peak together. */
#define CHIP_FULL_SCALE 3840

/* The output rate of the chips of this engine: 528 samples per 59.73 Hz frame. */
#define CHIP_RATE_PSG 31536u

/* Time inside the chips runs in output samples with 16 fraction bits. */
#define CHIP_ONE 0x10000u

typedef uint32_t chip_frame; /* packed stereo sample, see above */

static inline chip_frame chip_pack(int32_t left, int32_t right) {
    return (uint32_t)left + ((uint32_t)right << 16);
}
static inline int32_t chip_left(chip_frame f) {
    return (int16_t)(uint16_t)(f & 0xFFFFu);
}
static inline int32_t chip_right(chip_frame f) {
    return (int32_t)(f - (uint32_t)chip_left(f)) >> 16;
}

/* Panning as a packed multiplier: a mono value times it gives the packed stereo frame. */
#define CHIP_PAN_LEFT 0x00000001u
#define CHIP_PAN_RIGHT 0x00010000u
#define CHIP_PAN_BOTH (CHIP_PAN_LEFT | CHIP_PAN_RIGHT)

/* The most samples one render call takes; the interpreter renders a buffer at a time. */
#define CHIP_RENDER_MAX 4096u

/* A DAC's level at each sample of the buffer that renders, for a chip whose DAC a tune may
 * write thousands of times a second (the YM2612's register 0x2A, from PCM streams). The engine
 * sets the levels as the writes come, without rendering every chip up to each write, which would
 * cut the buffer into pieces of a sample or two; a render call's sample i has the level
 * level[pos + i], pos being set by the engine before the call. The bytes are the engine's (a
 * buffer's worth, lent for the buffer). `now` is the level of the last write, which a chip may
 * show (meters) and which holds until the next. */
typedef struct chip_dac {
    uint8_t* level;
    uint16_t pos;    /* the buffer's sample at which the render call starts */
    uint16_t filled; /* the buffer's samples whose level is set */
    uint8_t now;
} chip_dac;

/* The calls of one chip type; `chip` is that chip's own state. `flags` carries the variant of
 * the chip from the tune's header (each chip's header says how). `port` is 0 for chips with
 * one register space. render adds to `out`, at most CHIP_RENDER_MAX samples a call.
 *
 * What a chip plays depends on its writes and the samples between them, never on how the
 * samples between two writes are cut into render calls: the engine cuts them where buffers,
 * budgets and rates fall, and the same tune must sound (and cost) the same however they fall.
 * A chip whose work goes in blocks keeps the blocks' beat in its state across calls. */
typedef struct chip_ops {
    void (*reset)(void* chip, uint32_t clock, uint32_t flags, uint32_t rate);
    void (*write)(void* chip, uint8_t port, uint8_t reg, uint8_t value);
    void (*render)(void* chip, chip_frame* out, uint32_t samples);
} chip_ops;

/* A chip's move from one output rate to another between two render calls (engine_set_rate),
 * everything it plays kept: what counts per output sample (phase steps, envelope and LFO
 * steps) scales by old / new, what counts in output samples (times to the next event) by
 * new / old, so pitches, tempos and levels stay as they were. Chips without one keep their
 * tune at the rate it started at. */
typedef void (*chip_set_rate_fn)(void* chip, uint32_t old_rate, uint32_t new_rate);

/* value * mul / div, saturated to 32 bits: a rate-dependent quantity carried to a new rate. */
static inline uint32_t chip_rescale(uint32_t value, uint32_t mul, uint32_t div) {
    uint64_t v = (uint64_t)value * mul / div;
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)v;
}

/* Chip clock ticks to chip time: `ticks` clock ticks last (ticks * unit) >> 16 in 16.16
 * samples, with unit from chip_time_unit. Computed once at reset, so no write ever divides.
 * Times stop at about one second (2^31 - 1), longer than any period of these chips at the
 * usual clocks, and start at CHIP_MIN_TIME: a clock far above any real chip's would otherwise
 * make a render step through thousands of events a sample. */
#define CHIP_MIN_TIME (CHIP_ONE / 64)
uint64_t chip_time_unit(uint32_t clock, uint32_t rate);
static inline uint32_t chip_ticks_to_time(uint64_t unit, uint32_t ticks) {
    uint64_t t = ((uint64_t)ticks * unit) >> 16;
    if (t < CHIP_MIN_TIME)
        return CHIP_MIN_TIME;
    return t > 0x7FFFFFFFu ? 0x7FFFFFFFu : (uint32_t)t;
}

#ifdef __cplusplus
}
#endif

#endif
