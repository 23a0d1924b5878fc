// The output rates and the choice of one per tune: every rate keeps the buffers whole to a frame
// and to the DMA's 16-byte reads, the PSG chips keep the highest, heavier chip sets go lower,
// and none goes past the budget while a lower rate would fit.
#include <gtest/gtest.h>

#include <cstdint>

extern "C" {
#include "engine.h"
}

namespace {

constexpr std::uint32_t kBudget = ENGINE_FRAME_CYCLES / 100 * ENGINE_BUDGET_PERCENT;

TEST(EngineRates, EachIsAWholeFrameOfWholeDmaReads) {
    EXPECT_EQ(engine_rates[0].sample_cycles, ENGINE_SAMPLE_CYCLES);
    EXPECT_EQ(engine_rates[0].hz, ENGINE_RATE);
    for (std::uint32_t i = 0; i < ENGINE_RATE_COUNT; ++i) {
        const engine_rate& r = engine_rates[i];
        EXPECT_EQ(std::uint32_t{r.sample_cycles} * r.frame_samples, ENGINE_FRAME_CYCLES) << i;
        EXPECT_EQ(r.frame_samples % 16u, 0u) << i;
        EXPECT_LE(r.frame_samples, ENGINE_FRAME_SAMPLES) << i;
        EXPECT_EQ(r.hz, (1u << 24) / r.sample_cycles) << i;
        // The rates a tune starts at from 8 kHz up; the one kept for stepping down to when even
        // those cost too much is the next that keeps whole frames of whole DMA reads.
        EXPECT_GE(r.hz, i < ENGINE_PICK_RATES ? 8000u : 6000u) << i;
        if (i > 0) {
            EXPECT_LT(r.hz, engine_rates[i - 1].hz) << i;
        }
    }
}

constexpr std::uint32_t Pair(std::uint32_t first) {
    return VGM_HAS(first) | VGM_HAS(first + 1);
}

struct RateCase {
    const char* tune;
    std::uint32_t chips;
    std::uint32_t hz;
    bool tooHeavy;
};

TEST(EngineRates, TheTunesChipsPickTheRate) {
    const RateCase cases[] = {
        {"SN76489", VGM_HAS(VGM_SN76489), 18157, false},
        {"NES APU", VGM_HAS(VGM_NESAPU), 18157, false},
        {"one of each PSG chip",
         VGM_HAS(VGM_SN76489) | VGM_HAS(VGM_AY8910) | VGM_HAS(VGM_NESAPU) | VGM_HAS(VGM_SCC), 13378,
         false},
        {"two NES APUs and two AY-3-8910s", Pair(VGM_NESAPU) | Pair(VGM_AY8910), 11467, false},
        {"two NES APUs, two AY-3-8910s and an SN76489",
         Pair(VGM_NESAPU) | Pair(VGM_AY8910) | VGM_HAS(VGM_SN76489), 10512, false},
        {"every PSG chip twice",
         Pair(VGM_SN76489) | Pair(VGM_AY8910) | Pair(VGM_NESAPU) | Pair(VGM_SCC), 10512, true},
        {"YM2413", VGM_HAS(VGM_YM2413), 18157, false},
        {"Master System with its FM unit", VGM_HAS(VGM_YM2413) | VGM_HAS(VGM_SN76489), 18157,
         false},
        {"YM2612", VGM_HAS(VGM_YM2612), 18157, false},
        {"Mega Drive", VGM_HAS(VGM_YM2612) | VGM_HAS(VGM_SN76489), 13378, false},
        {"Mega Drive feeding the DAC", VGM_HAS(VGM_YM2612) | VGM_HAS(VGM_SN76489) | ENGINE_COST_DAC,
         11467, false},
        {"MSX", VGM_HAS(VGM_YM2413) | VGM_HAS(VGM_AY8910) | VGM_HAS(VGM_SCC), 13378, false},
        {"YM2151", VGM_HAS(VGM_YM2151), 13378, false},
        {"YM2203 (PC-88)", VGM_HAS(VGM_YM2203), 18157, false},
        {"YM2610 (Neo Geo)", VGM_HAS(VGM_YM2610), 18157, false},
        {"YM2608 (PC-98)", VGM_HAS(VGM_YM2608), 13378, false},
        {"two Mega Drives", Pair(VGM_YM2612) | Pair(VGM_SN76489), 10512, true},
        {"two YM2151s", Pair(VGM_YM2151), 10512, true},
    };
    for (const RateCase& c : cases) {
        int tooHeavy = -1;
        const std::uint32_t i = engine_pick_rate(c.chips, &tooHeavy);
        ASSERT_LT(i, ENGINE_RATE_COUNT) << c.tune;
        EXPECT_EQ(engine_rates[i].hz, c.hz) << c.tune;
        EXPECT_EQ(tooHeavy != 0, c.tooHeavy) << c.tune;
    }
}

// Over every set of the software chips: the rate picked is the highest within the budget,
// more chips never raise it, and a set over the budget at every rate plays at the lowest.
TEST(EngineRates, ThePickIsTheHighestRateWithinTheBudget) {
    for (std::uint32_t chips = 1; chips <= VGM_SOFT_MASK; ++chips) {
        int tooHeavy = 0;
        const std::uint32_t i = engine_pick_rate(chips, &tooHeavy);
        const std::uint32_t cost = engine_frame_cost(chips, &engine_rates[i]);
        if (tooHeavy) {
            ASSERT_EQ(i, ENGINE_PICK_RATES - 1) << chips;
            ASSERT_GT(cost, kBudget) << chips;
        } else {
            ASSERT_LE(cost, kBudget) << chips;
            ASSERT_TRUE(i == 0 || engine_frame_cost(chips, &engine_rates[i - 1]) > kBudget)
                << chips;
        }
        for (std::uint32_t more = chips; more != 0; more &= more - 1) {
            int unused;
            const std::uint32_t fewer = chips & ~(more & -more);
            if (fewer != 0) {
                ASSERT_GE(i, engine_pick_rate(fewer, &unused)) << chips;
            }
        }
    }
}

}  // namespace

// The YM2610B has the YM2608's six FM channels, not the YM2610's four: its tunes are costed as
// the YM2608's, at the rate the YM2610's four channels would overrun.
TEST(EngineRates, TheYm2610BIsCostedAsAYm2608) {
    vgm_info info{};
    info.chips = VGM_HAS(VGM_YM2610) | VGM_HAS(VGM_DMG);
    int tooHeavy = 0;
    EXPECT_EQ(engine_rates[engine_pick_rate(engine_rate_chips(&info), &tooHeavy)].hz, 18157u);
    info.ym2610b = 1;
    EXPECT_EQ(engine_rate_chips(&info), VGM_HAS(VGM_YM2608));
    EXPECT_EQ(engine_rates[engine_pick_rate(engine_rate_chips(&info), &tooHeavy)].hz, 13378u);
}
