// Seeking with Left and Right in lutebox.gba: the position lands within 50 ms of 10 s back or
// forward, and the sound is the tune's at the new place, whether the player runs the commands
// on from where it is or again from the start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Audio.h"
#include "GbaRun.h"
#include "VgmWriter.h"
#include "cost_patterns.h"
#include "play_checks.h"

namespace e2e {
namespace {

constexpr double kNoteSeconds = 20.0;
constexpr double kHz[3] = {300.0, 450.0, 600.0};
constexpr double kLandingSamples = 0.05 * GbaRun::kRate;
constexpr std::uint32_t kStep = 10 * GbaRun::kRate;

// Three notes of 20 s each, on the Game Boy's square 1 or the SN76489's tone 0.
std::vector<std::uint8_t> threeNotes(bool gameBoy) {
    VgmWriter vgm = gameBoy ? VgmWriter::GameBoy() : VgmWriter::Sn76489();
    if (gameBoy) {
        vgm.gbWrite(0xFF26, 0x80);
        vgm.gbWrite(0xFF24, 0x77);
        vgm.gbWrite(0xFF25, 0x11);
        vgm.gbWrite(0xFF11, 0x80);
        vgm.gbWrite(0xFF12, 0xF0);
    } else {
        vgm.snWrite(0x90);  // tone 0 at full volume
    }
    for (double hz : kHz) {
        if (gameBoy) {
            const int x = static_cast<int>(std::lround(2048.0 - 131072.0 / hz));
            vgm.gbWrite(0xFF13, static_cast<std::uint8_t>(x & 0xFF));
            vgm.gbWrite(0xFF14, static_cast<std::uint8_t>(0x80 | x >> 8));
        } else {
            const int n = static_cast<int>(std::lround(kSn76489Clock / (32.0 * hz)));
            vgm.snWrite(static_cast<std::uint8_t>(0x80 | (n & 0x0F)));
            vgm.snWrite(static_cast<std::uint8_t>(n >> 4));
        }
        vgm.wait(static_cast<std::uint32_t>(kNoteSeconds * GbaRun::kRate));
    }
    return vgm.bytes();
}

double recentPitch(const GbaRun& run) {
    const std::vector<float> sound = run.mono();
    const std::size_t end = sound.size() - at(0.05);
    return EstimatePitch(sound, GbaRun::kRate, end - at(0.25), end);
}

void expectPosition(const GbaRun& run, double expected, const char* what) {
    const double landed = run.status().position;
    std::printf("[figures] seek %s: landed %.1f ms from the target\n", what,
                (landed - expected) * 1000.0 / GbaRun::kRate);
    EXPECT_NEAR(landed, expected, kLandingSamples) << what;
}

TEST(SeekE2E, LeftAndRightLandTenSecondsAwayAndPlayTheTuneThere) {
    for (bool gameBoy : {true, false}) {
        const char* chip = gameBoy ? "dmg" : "sn76489";
        SCOPED_TRACE(chip);
        GbaRun run(buildRom(std::string("seek-") + chip, {{"notes.vgm", threeNotes(gameBoy)}}));
        ASSERT_TRUE(run.waitForPlayer());
        run.press(kKeyA);
        run.runFrames(framesFor(0.5));
        // Paused, the position stands still: where a seek lands is read exactly.
        run.press(kKeyStart);
        const double start = run.status().position;
        run.press(kKeyRight);
        expectPosition(run, start + kStep, "forward");
        run.press(kKeyRight);
        expectPosition(run, start + 2 * kStep, "forward again");
        run.press(kKeyLeft);
        expectPosition(run, start + kStep, "back, from the start");
        run.press(kKeyLeft);
        run.press(kKeyLeft);
        EXPECT_LE(run.status().position, kLandingSamples) << "back past the start";
        EXPECT_EQ(run.status().state, PlayerStatus::kPaused);

        // Playing again, each place sounds its own note.
        run.press(kKeyRight);
        run.press(kKeyRight);
        run.press(kKeyRight);  // 30 s: the second note
        run.press(kKeyStart);
        run.runFrames(framesFor(0.5));
        EXPECT_EQ(run.status().state, PlayerStatus::kPlaying);
        EXPECT_NEAR(recentPitch(run), kHz[1], kHz[1] * kPitchTolerance);
        run.press(kKeyRight);  // 40.5 s: the third
        run.runFrames(framesFor(0.5));
        EXPECT_NEAR(recentPitch(run), kHz[2], kHz[2] * kPitchTolerance);
        run.press(kKeyLeft);  // about 31 s, from the point the player remembered at 30 s
        run.runFrames(framesFor(0.5));
        EXPECT_NEAR(recentPitch(run), kHz[1], kHz[1] * kPitchTolerance);
        run.press(kKeyLeft);
        run.press(kKeyLeft);  // about 12 s, from the start: the first
        run.runFrames(framesFor(0.5));
        EXPECT_NEAR(recentPitch(run), kHz[0], kHz[0] * kPitchTolerance);
        const double position = run.status().position / double(GbaRun::kRate);
        EXPECT_GT(position, 11.0);
        EXPECT_LT(position, 14.0);
    }
}

TEST(SeekE2E, ForwardPastTheEndGoesOnToTheNextTune) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> tunes = {
        {"1.vgm", threeNotes(true)}, {"2.vgm", threeNotes(false)}};
    GbaRun run(buildRom("seek-end", tunes));
    ASSERT_TRUE(run.waitForPlayer());
    run.press(kKeyA);
    for (int i = 0; i < 6; ++i)
        run.press(kKeyRight);
    ASSERT_TRUE(run.runUntil([](const PlayerStatus& s) { return s.tune == 1; }, framesFor(1.0)));
    EXPECT_EQ(run.status().state, PlayerStatus::kPlaying);
}

// What a seek costs the listener in a long dense Mega Drive tune (0x8n drums at 22 kHz beside
// five FM channels and the SN76489, ten minutes): how long until the sound plays again at the
// new place, and the longest the player's main loop (its frame count: the screen and the keys)
// stood still.
struct SeekCost {
    int framesToSound = 0;
    int longestStall = 0;
};

SeekCost seekWhilePlaying(GbaRun& run, std::uint32_t key, int presses, double target) {
    SeekCost cost;
    std::uint32_t loopFrames = run.status().frames;
    int stall = 0;
    const int pressed = run.frame();
    for (int i = 0; i < presses; ++i)
        run.press(key);
    // press() runs five frames; a stall inside them shows in the loop's count all the same.
    stall = static_cast<int>(run.frame() - pressed) -
            static_cast<int>(run.status().frames - loopFrames);
    cost.longestStall = std::max(0, stall);
    stall = 0;
    loopFrames = run.status().frames;
    for (int i = 0; i < framesFor(10.0); ++i) {
        if (run.status().position > target + 0.05 * GbaRun::kRate) {
            break;
        }
        run.runFrames(1);
        const std::uint32_t now = run.status().frames;
        stall = now == loopFrames ? stall + 1 : 0;
        cost.longestStall = std::max(cost.longestStall, stall);
        loopFrames = now;
    }
    cost.framesToSound = run.frame() - pressed;
    return cost;
}

TEST(SeekE2E, ASeekInALongDenseFmTuneKeepsTheScreenAndTheKeysGoing) {
    GbaRun run(buildRom("seek-dense", {{"dense.vgm", PcmDrumSeekTune(600.0)}}));
    ASSERT_TRUE(run.waitForPlayer());
    run.press(kKeyA);
    run.runFrames(framesFor(1.0));

    // Three presses of Right in a row while paused: the ones made while the first seek still
    // replays count too, and the position stands exactly where the three together land.
    run.press(kKeyStart);
    const double start = run.status().position;
    run.press(kKeyRight);
    run.press(kKeyRight);
    run.press(kKeyRight);
    run.runFrames(framesFor(3.0));
    expectPosition(run, start + 3 * kStep, "three presses, the later ones during the replay");
    run.press(kKeyStart);
    run.runFrames(framesFor(0.5));

    const double here = run.status().position;
    const SeekCost forward = seekWhilePlaying(run, kKeyRight, 1, here + kStep);
    run.runFrames(framesFor(0.5));
    const double there = run.status().position;
    const SeekCost back = seekWhilePlaying(run, kKeyLeft, 2, there - 2 * kStep);
    std::printf("[figures] dense Mega Drive seek forward: sound again after %.0f ms, main loop "
                "stood still %d frames at most\n",
                forward.framesToSound * 1000.0 / kFrameRate, forward.longestStall);
    std::printf("[figures] dense Mega Drive seek back 20 s (replayed from the start): sound again "
                "after %.0f ms, main loop stood still %d frames at most\n",
                back.framesToSound * 1000.0 / kFrameRate, back.longestStall);
    // The main loop keeps its frames (the one that lands renders the first two buffers), and
    // the replay runs at more than ten times the tune's speed: 10 s of this tune, among the
    // densest a Mega Drive plays, in 0.54 s (6.2 s with the replay in slices but every DAC byte
    // run as a command; before the slices, the whole replay ran inside one frame of the loop).
    EXPECT_LE(forward.longestStall, 2);
    EXPECT_LE(back.longestStall, 2);
    EXPECT_LT(forward.framesToSound, framesFor(1.0));
    EXPECT_LT(back.framesToSound, framesFor(2.0));
    EXPECT_EQ(run.status().underruns, 0u);
}

}  // namespace
}  // namespace e2e
