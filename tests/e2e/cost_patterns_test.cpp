// The heavy tunes' cost patterns (cost_patterns.h) played for a minute each: no Direct Sound
// buffer is missed, and the position keeps to real time within a millisecond, whatever rates
// the player steps through to keep up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cost_patterns.h"
#include "play_checks.h"

namespace e2e {
namespace {

constexpr double kMinute = 60.0;
// The tune's samples in a frame: 280,896 cycles of 2^24 a second at 44,100 a second.
constexpr double kTuneSamplesPerFrame = ENGINE_FRAME_CYCLES * 44100.0 / 16777216.0;

struct Pattern {
    const char* name;
    std::function<std::vector<std::uint8_t>(double)> tune;
};

TEST(CostPatternsE2E, EachPlaysAMinuteWithoutAMissedBufferOnTime) {
    const std::vector<Pattern> patterns = {
        {"instrument burst", InstrumentBurstTune},
        {"0x8n drums with 0xE0 seeks", PcmDrumSeekTune},
        {"DAC stream beside six FM channels", DacStreamSixFmTune},
        {"eight YM2151 key-ons at once", OpmKeyOnBurstTune},
    };
    for (const Pattern& p : patterns) {
        SCOPED_TRACE(p.name);
        GbaRun run(buildRom("pattern", {{"pattern.vgm", p.tune(kMinute + 5.0)}}));
        ASSERT_TRUE(run.waitForPlayer());
        run.press(kKeyA);
        ASSERT_TRUE(run.runUntil([](const PlayerStatus& s) { return s.position > 0; }, 30));
        const PlayerStatus first = run.status();
        const int firstFrame = run.frame();
        std::uint32_t lowest = first.rate, highest = first.rate, changes = 0, last = first.rate;
        while (run.frame() - firstFrame < framesFor(kMinute)) {
            run.runFrames(1);
            const std::uint32_t rate = run.status().rate;
            lowest = std::min(lowest, rate);
            highest = std::max(highest, rate);
            changes += rate != last;
            last = rate;
        }
        const PlayerStatus end = run.status();
        ASSERT_EQ(end.state, PlayerStatus::kPlaying);
        const double expected = (run.frame() - firstFrame) * kTuneSamplesPerFrame;
        const double drift = (end.position - first.position) - expected;
        std::printf("[figures] %s: underruns %u, drift %.2f ms, rates %u-%u Hz (%u changes), "
                    "last %u Hz\n",
                    p.name, end.underruns, drift * 1000.0 / GbaRun::kRate, lowest, highest,
                    changes, end.rate);
        EXPECT_EQ(end.underruns, 0u);
        EXPECT_LE(std::fabs(drift), 0.001 * GbaRun::kRate);
    }
}

}  // namespace
}  // namespace e2e
