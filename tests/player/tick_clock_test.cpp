// The timer's sample clock: exact over a whole hour, at most one tick behind at any time.
#include <gtest/gtest.h>

extern "C" {
#include "tick_clock.h"
#include "timefmt.h"
}

namespace {

TEST(TickClock, NoDriftOverAnHour) {
    uint32_t remainder = 0;
    uint64_t samples = 0;
    const uint64_t ticks = uint64_t{TICK_HZ} * 3600;
    for (uint64_t t = 1; t <= ticks; ++t) {
        samples += tick_samples(&remainder);
        // Exact: the floor of the true sample time, never more than a tick behind.
        ASSERT_EQ(samples, t * VGM_SAMPLE_RATE / TICK_HZ);
    }
    EXPECT_EQ(samples, uint64_t{VGM_SAMPLE_RATE} * 3600);
    // One tick is under a millisecond, so a command runs less than 1 ms late.
    EXPECT_LT(1000.0 * TICK_CYCLES / 16777216.0, 1.0);
}

TEST(TimeFormat, MinutesAndSeconds) {
    char out[16];
    struct Row {
        uint32_t samples;
        const char* text;
    };
    for (Row r :
         {Row{0, "0:00"}, Row{44099, "0:00"}, Row{44100 * 61, "1:01"}, Row{44100u * 3599, "59:59"},
          Row{44100u * 6000, "100:00"}, Row{0xFFFFFFFFu, "1623:11"}}) {
        format_time(out, r.samples);
        EXPECT_STREQ(out, r.text);
    }
}

}  // namespace
