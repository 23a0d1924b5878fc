// The cartridge's battery: the last tune and the play mode come back after a power cycle
// (the SRAM kept between two runs of the emulator), and the console sleeps in its Stop state
// when nothing is left to play, until a key wakes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GbaRun.h"
#include "play_checks.h"
#include "screen_cells.h"
#include "tunes.h"

namespace e2e {
namespace {

constexpr std::uint32_t kDispcnt = 0x04000000;
constexpr std::uint32_t kSoundcntX = 0x04000084;
constexpr std::uint32_t kForcedBlank = 0x80;
constexpr std::uint32_t kSoundOn = 0x80;
constexpr int kStatusRow = 18;

std::string threeTunes(double seconds) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    for (int i = 0; i < 3; ++i) {
        const TestTune t = SteadyToneTune(392.0 + 100.0 * i, seconds, {"Tune", "", "", ""});
        files.push_back({std::to_string(i) + ".vgm", t.vgm});
    }
    return buildRom("save", files);
}

TEST(SaveE2E, LastTuneAndModeComeBackAfterAPowerCycle) {
    const std::string rom = threeTunes(5.0);
    std::vector<std::uint8_t> sram;
    {
        GbaRun run(rom);
        ASSERT_TRUE(run.waitForPlayer());
        run.press(kKeyL | kKeyR);
        run.press(kKeyL | kKeyR);
        run.press(kKeyDown);
        run.press(kKeyDown);
        run.press(kKeyA);
        ASSERT_EQ(run.status().tune, 2u);
        ASSERT_EQ(run.status().mode, PlayerStatus::kRepeatAll);
        run.runFrames(10);
        sram = run.saveData();
    }
    ASSERT_FALSE(sram.empty()) << "the player wrote nothing to the cartridge's SRAM";

    GbaRun again(rom);
    again.restoreSave(sram);
    ASSERT_TRUE(again.waitForPlayer());
    const PlayerStatus back = again.status();
    EXPECT_EQ(back.state, PlayerStatus::kStopped);
    EXPECT_EQ(back.tune, 2u) << "the last tune is highlighted again";
    EXPECT_EQ(back.mode, PlayerStatus::kRepeatAll);

    // Another program's save (or noise) is left alone: the player starts from its defaults.
    std::vector<std::uint8_t> foreign(sram.size(), 0x5A);
    GbaRun other(rom);
    other.restoreSave(foreign);
    ASSERT_TRUE(other.waitForPlayer());
    EXPECT_EQ(other.status().tune, 0u);
    EXPECT_EQ(other.status().mode, PlayerStatus::kPlayAll);
}

// Stopped after the last tune, the status row says the console is going to sleep, long enough
// to read, before the screen goes dark.
TEST(SleepE2E, AfterTheLastTuneTheConsoleSaysSoAndStopsUntilAKey) {
    GbaRun run(threeTunes(0.3));
    ASSERT_TRUE(run.waitForPlayer());
    run.press(kKeyDown);
    run.press(kKeyA);
    ASSERT_TRUE(run.runUntil(
        [](const PlayerStatus& s) { return s.state == PlayerStatus::kStopped; }, framesFor(2.0)));
    run.runFrames(1);
    EXPECT_TRUE(rowShows(run.screen(), kStatusRow, u"Sleeping: press any key"));
    const int noticed = run.frame();
    ASSERT_TRUE(run.runUntil([](const PlayerStatus& s) { return s.asleep == 1; }, framesFor(4.0)));
    EXPECT_GE(run.frame() - noticed, framesFor(1.5)) << "the notice is too short to read";
    EXPECT_EQ(run.status().state, PlayerStatus::kStopped);
    EXPECT_EQ(run.status().tune, 2u);
    EXPECT_NE(run.read32(kDispcnt) & kForcedBlank, 0u) << "the screen stays on";
    EXPECT_EQ(run.read32(kSoundcntX) & kSoundOn, 0u) << "the sound stays on";
    // Asleep it stays, however long.
    run.runFrames(framesFor(18.0));
    EXPECT_EQ(run.status().asleep, 1u);

    // The key that wakes the console does nothing else; the next press acts as usual.
    run.press(kKeyA);
    EXPECT_EQ(run.status().asleep, 0u);
    EXPECT_EQ(run.status().state, PlayerStatus::kStopped);
    EXPECT_EQ(run.read32(kDispcnt) & kForcedBlank, 0u);
    EXPECT_TRUE(rowShows(run.screen(), kStatusRow, u"Stopped"));
    // The 18 s asleep are no frame's work.
    EXPECT_LT(run.status().cyclesMax, ENGINE_FRAME_CYCLES) << "the wake-up frame counts the sleep";
    run.press(kKeyA);
    EXPECT_EQ(run.status().state, PlayerStatus::kPlaying);
    EXPECT_NE(run.read32(kSoundcntX) & kSoundOn, 0u);
    // A key while the notice shows keeps the console awake.
    ASSERT_TRUE(run.runUntil(
        [](const PlayerStatus& s) { return s.state == PlayerStatus::kStopped; }, framesFor(2.0)));
    run.runFrames(framesFor(0.5));
    run.press(kKeyUp);
    run.runFrames(framesFor(4.0));
    EXPECT_EQ(run.status().asleep, 0u);
    EXPECT_TRUE(rowShows(run.screen(), kStatusRow, u"Stopped"));
}

TEST(SleepE2E, FiveMinutesWithoutAKeyWhenStoppedPutsTheConsoleToSleep) {
    GbaRun run(threeTunes(0.3));
    ASSERT_TRUE(run.waitForPlayer());
    run.runFrames(framesFor(4 * 60.0 + 55.0));
    EXPECT_EQ(run.status().asleep, 0u) << "asleep before five minutes";
    ASSERT_TRUE(run.runUntil([](const PlayerStatus& s) { return s.asleep == 1; }, framesFor(10.0)));
    run.press(kKeyB);
    EXPECT_EQ(run.status().asleep, 0u);
}

}  // namespace
}  // namespace e2e
