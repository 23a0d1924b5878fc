#include "engine_rate.h"

#include "vgm.h"

const engine_rate engine_rates[ENGINE_RATE_COUNT] = {
    {924, 304, 18157},
    {1254, 224, 13378},
    {1463, 192, 11467},
    {1596, 176, 10512},
    {2508, 112, 6689},
};

/* The busiest frame's cost, from player_cpu_bench: a part that comes in every frame whatever
 * the rate (the menu, the meters, the interrupts), and each chip's cycles per output sample, its
 * share of the mixer included. The chips cost more together than apart, so their figures come
 * from one of each PSG chip playing at once (BM_TypicalEveryChip/Once: its frames' average at
 * the highest rate less that at the lowest, over the difference of their samples, 869 cycles a
 * sample), shared out as each chip's own tune costs alone (BM_TypicalSoft at both rates). The
 * FM chips' figures come from their dense tunes (every channel sounding: BM_TypicalSoft/Ym2151,
 * /Ym2413, BM_Ym2612Alone) played at each rate in turn by a build with the rate forced
 * (LUTEBOX_FORCED_RATE): their dearest frame (load_max_pct) less the part per frame, over the
 * frame's samples, the largest over the rates at which the tune kept up (YM2151 842 at
 * 10,512 Hz (758 at 18,157 Hz, where it keeps up too, at 89.2 %); YM2612 749 (700 at 18,157 Hz),
 * YM2413 529, both at 10,512 Hz; with their SSG, from BM_Opn: YM2203 531, YM2608 909, YM2610 683,
 * all at 10,512 Hz), as an FM chip's cost per sample falls a little at the higher rates, where its
 * work per block is shared by more samples. The Mega Drive's pair so measured came to 884, within
 * the table's YM2612 + SN76489. */
#define FIXED_FRAME_CYCLES 20000u
/* DAC writes a tune feeds the YM2612 with: the dearest frame of the dense Mega Drive tune with
 * drums written to 0x2A at 11 kHz in channel 6's place (BM_MegaDrive/FiveFmChannelsAndDacDrums)
 * less that of the same tune with six FM channels (SixFmChannels), both at 11,467 Hz: 84.9 %
 * against 65.2 % of a frame (95.6 against 79.8 % before the YM2612's ARM kernels, whose sixth
 * FM channel costs less than it did). It is the writes', so the same at every rate. */
#define DAC_FRAME_CYCLES 55500u
/* Each software chip's cycles per output sample: chips.def's COST column. */
static const uint16_t cycles_per_sample[VGM_SOFT_CHIPS] = {
#define PLAYED(ROW, NAME, VARIANT, AT, SINCE, COUNT, VARIANT_PLAYS, CLOCK, MIN, MAX, CMD, PORTS, \
               OVERLAYS, COST, ...)                                                            \
    [VGM_##ROW] = COST, [VGM_##ROW##_2] = COST,
#include "chips.def"
};

uint32_t engine_rate_chips(const vgm_info* info) {
    uint32_t chips = info->chips & VGM_SOFT_MASK;
    if (info->ym2610b && (chips & VGM_HAS(VGM_YM2610))) {
        chips = (chips & ~VGM_HAS(VGM_YM2610)) | VGM_HAS(VGM_YM2608);
    }
    return chips;
}

uint32_t engine_frame_cost(uint32_t chips, const engine_rate* rate) {
    uint32_t per_sample = 0;
    for (uint32_t id = 0; id < VGM_SOFT_CHIPS; id++) {
        if (chips & VGM_HAS(id)) {
            per_sample += cycles_per_sample[id];
        }
    }
    uint32_t dac = (chips & ENGINE_COST_DAC) ? DAC_FRAME_CYCLES : 0u;
    return FIXED_FRAME_CYCLES + dac + per_sample * rate->frame_samples;
}

#ifdef LUTEBOX_FORCED_RATE
_Static_assert(LUTEBOX_FORCED_RATE < ENGINE_RATE_COUNT, "the forced rate is one of the table");
#endif

int engine_rate_forced(void) {
#ifdef LUTEBOX_FORCED_RATE
    return 1;
#else
    return 0;
#endif
}

uint32_t engine_pick_rate(uint32_t chips, int* too_heavy) {
#ifdef LUTEBOX_FORCED_RATE
    /* A measurement build: the chips' costs are read at a rate of our choosing. */
    (void)chips;
    *too_heavy = 0;
    return LUTEBOX_FORCED_RATE;
#endif
    const uint32_t budget = ENGINE_FRAME_CYCLES / 100u * ENGINE_BUDGET_PERCENT;
    for (uint32_t i = 0; i < ENGINE_PICK_RATES; i++) {
        if (engine_frame_cost(chips, &engine_rates[i]) <= budget) {
            *too_heavy = 0;
            return i;
        }
    }
    *too_heavy = 1;
    return ENGINE_PICK_RATES - 1u;
}
