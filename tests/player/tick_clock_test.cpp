// The player's sample clock, exact over a whole hour, and the time format of the menu.
#include <gtest/gtest.h>

extern "C" {
#include "frame_cycles.h"
#include "tick_clock.h"
#include "timefmt.h"
}

namespace {

// The tick's work may overrun and let timer interrupts pass unseen, and the cycle counter wraps
// every 256 s: the samples counted stay the floor of the true sample time all the same.
TEST(SampleClock, NoDriftWhateverTheTicksDo) {
    struct Row {
        const char* what;
        uint32_t first;       // the counter when the tune starts
        uint32_t every;       // cycles between ticks
        uint32_t late_every;  // every so many ticks one comes this much later
        uint32_t late_by;
    };
    for (Row r : {Row{"steady ticks", 0, TICK_CYCLES, 1, 0},
                  Row{"missed interrupts", 12345, TICK_CYCLES, 7, 3 * TICK_CYCLES + 777},
                  Row{"counter wraps", 0xFFF00000u, TICK_CYCLES - 5, 3, 40000},
                  Row{"one tick a frame", 99, ENGINE_FRAME_CYCLES, 1, 0}}) {
        sample_clock clock;
        sample_clock_start(&clock, r.first);
        uint64_t cycles = 0;
        uint64_t samples = 0;
        for (uint64_t tick = 1; cycles < (uint64_t{3600} << CPU_CLOCK_SHIFT); ++tick) {
            cycles += r.every + (tick % r.late_every == 0 ? r.late_by : 0);
            samples += sample_clock_advance(&clock, static_cast<uint32_t>(r.first + cycles));
            ASSERT_EQ(samples, (cycles * VGM_SAMPLE_RATE) >> CPU_CLOCK_SHIFT) << r.what;
        }
    }
    // One tick is under a millisecond, so a command runs less than 1 ms late.
    EXPECT_LT(1000.0 * TICK_CYCLES / (1u << CPU_CLOCK_SHIFT), 1.0);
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
