/* The sample clock of the player: a hardware timer ticks TICK_HZ times a second, and each
 * tick lets 44100 / TICK_HZ samples pass. The fraction is carried in a remainder, so after any
 * number of ticks the samples counted equal 44100 * ticks / TICK_HZ rounded down: no drift. */
#ifndef LUTEBOX_TICK_CLOCK_H
#define LUTEBOX_TICK_CLOCK_H

#include <stdint.h>

#include "vgm.h"

/* 16777216 Hz / 8192 cycles = 2048 ticks a second, one every 0.49 ms. */
#define TICK_CYCLES 8192u
#define TICK_SHIFT 11
#define TICK_HZ (1u << TICK_SHIFT)

/* Samples that pass in one tick; `remainder` carries the fraction from tick to tick. */
static inline uint32_t tick_samples(uint32_t* remainder) {
    uint32_t acc = *remainder + VGM_SAMPLE_RATE;
    *remainder = acc & (TICK_HZ - 1);
    return acc >> TICK_SHIFT;
}

#endif
