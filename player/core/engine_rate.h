/* The output rates of the software chips, and the first choice of one for a tune from what its
 * chips cost: the highest rate at which its busiest frame keeps within the budget, as the cost
 * table estimates it; one too heavy even for the lowest starts there anyway. While the tune
 * plays, the player moves the rate after what its buffers really cost (gba/playback.c). */
#ifndef LUTEBOX_ENGINE_RATE_H
#define LUTEBOX_ENGINE_RATE_H

#include <stdint.h>

#include "frame_cycles.h"
#include "vgm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One output rate: a sample every `sample_cycles` CPU cycles, a whole number of them to a
 * frame, so that the buffers stay aligned to the frames; and a multiple of 16, as Direct
 * Sound's DMA reads 16 bytes at a time and the sound tick comes every 8 samples. */
typedef struct engine_rate {
    uint16_t sample_cycles;
    uint16_t frame_samples;
    uint16_t hz; /* 2^24 / sample_cycles, rounded down */
} engine_rate;

/* Highest first; the first is the rate of the PSG chips' tunes. The last is kept for the player
 * to step down to when a tune's buffers cost too much even at the one before (a Mega Drive tune
 * feeding its DAC at 22 kHz beside six FM channels): a tune never starts there, the cost table's
 * pick ranges over the first ENGINE_PICK_RATES. */
#define ENGINE_RATE_COUNT 5u
#define ENGINE_PICK_RATES 4u
extern const engine_rate engine_rates[ENGINE_RATE_COUNT];

/* The share of a frame the player may take at most: the rest is the menu's. */
#define ENGINE_BUDGET_PERCENT 90u

/* Beside the VGM_HAS bits of the software chips: the tune feeds the YM2612's DAC
 * (vgm_info.feeds_dac), whose writes cost the same in every frame whatever the rate. */
#define ENGINE_COST_DAC 0x80000000u

/* The index of the rate for a tune with the software chips `chips` (VGM_HAS bits, and
 * ENGINE_COST_DAC). Sets `*too_heavy` when even the lowest rate leaves its busiest frame over
 * the budget. */
uint32_t engine_pick_rate(uint32_t chips, int* too_heavy);

struct vgm_info;
/* The chips of a tune as the cost table counts them (VGM_HAS bits): its software chips, the
 * YM2610B (six FM channels, as many as the YM2608) counted as a YM2608. */
uint32_t engine_rate_chips(const struct vgm_info* info);
/* What the rate of the tune of `info` is picked by: its software chips and whether it feeds the
 * YM2612's DAC. */
static inline uint32_t engine_costs(const vgm_info* info) {
    return engine_rate_chips(info) | (info->feeds_dac ? ENGINE_COST_DAC : 0u);
}

/* 1 in a measurement build whose tunes all play at one rate (LUTEBOX_FORCED_RATE): the rate
 * then never changes while a tune plays either. */
int engine_rate_forced(void);

/* The cycles the busiest frame of a tune with `chips` takes at `rate`, as the cost table
 * estimates them. */
uint32_t engine_frame_cost(uint32_t chips, const engine_rate* rate);

#ifdef __cplusplus
}
#endif

#endif
