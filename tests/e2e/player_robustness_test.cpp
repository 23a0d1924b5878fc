// The player under tunes that push it: hostile or unlucky archives must leave the menu and the
// keys responsive, busy tunes must not make its clock drift, and loud tunes must not clip in
// the GBA's mixer. ROMs built by marlquist-cli, run in libmgba.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Audio.h"
#include "GbaRun.h"
#include "RomBuild.h"
#include "VgmWriter.h"
#include "play_checks.h"
#include "tunes.h"

namespace e2e {
namespace {

constexpr double kSamplesPerFrame = ENGINE_FRAME_CYCLES * 44100.0 / 16777216.0;

std::string testFolder() {
    return FreshFolder(E2E_WORK, ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A steady tone whose GD3 title never ends: `units` UTF-16 'A's to the end of the file.
std::vector<std::uint8_t> endlessTitleTune(std::size_t units) {
    std::vector<std::uint8_t> vgm = SteadyToneTune(392.0, 2.0, {}).vgm;
    const std::size_t tag = vgm.size();
    vgm.insert(vgm.end(), {'G', 'd', '3', ' ', 0, 1, 0, 0, 0, 0, 0, 0});
    put32(vgm, tag + 8, static_cast<std::uint32_t>(2 * units));
    for (std::size_t i = 0; i < units; ++i)
        vgm.insert(vgm.end(), {'A', 0});
    put32(vgm, 0x14, static_cast<std::uint32_t>(tag - 0x14));
    put32(vgm, 0x04, static_cast<std::uint32_t>(vgm.size() - 4));
    return vgm;
}

// 1.4 million register writes with no wait between them, then a steady note.
std::vector<std::uint8_t> floodTune() {
    VgmWriter vgm = VgmWriter::GameBoy();
    vgm.gbWrite(0xFF26, 0x80);
    for (int i = 0; i < 1400000; ++i)
        vgm.gbWrite(0xFF12, static_cast<std::uint8_t>(i));
    vgm.gbWrite(0xFF24, 0x77);
    vgm.gbWrite(0xFF25, 0x11);
    vgm.gbWrite(0xFF12, 0xF0);
    vgm.gbWrite(0xFF14, 0x87);
    vgm.wait(2 * kVgmRate);
    return vgm.bytes();
}

// A key press must show in the status block by the end of the press (five frames), and the
// player's own frame counter must keep pace with the console's meanwhile and a second after.
template <typename Pred>
void expectResponsive(GbaRun& run, std::uint32_t key, const char* what, Pred shown) {
    const std::uint32_t before = run.status().frames;
    run.press(key);
    EXPECT_TRUE(shown(run.status())) << what << ": the press has no effect yet";
    run.runFrames(60);
    const std::uint32_t counted = run.status().frames - before;
    std::printf("[figures] %s: the player counted %u of 65 frames\n", what, counted);
    EXPECT_GE(counted, 60u) << what << ": the player's main loop stalls";
}

TEST(PlayerRobustnessE2E, AGd3TitleWithoutItsEndLeavesTheMenuResponsive) {
    GbaRun run(
        buildRom("test", {{"1-endless-title.vgm", endlessTitleTune(1u << 20)},
                          {"2-tone.vgm", SteadyToneTune(523.25, 2.0, {"Plain", "", "", ""}).vgm}}));
    ASSERT_TRUE(run.waitForPlayer());
    expectResponsive(run, kKeyDown, "down past the endless title",
                     [](const PlayerStatus& s) { return s.tune == 1; });
    expectResponsive(run, kKeyUp, "up onto the endless title",
                     [](const PlayerStatus& s) { return s.tune == 0; });
    expectResponsive(run, kKeyA, "A on the endless title", [](const PlayerStatus& s) {
        return s.state == PlayerStatus::kPlaying && s.tune == 0;
    });
}

// The longest frame, in CPU cycles, of `frames` frames run after pressing `key`.
std::uint32_t longestFrameAfter(GbaRun& run, std::uint32_t key, int frames) {
    std::uint32_t longest = 0;
    run.hold(key);
    for (int i = 0; i < frames; ++i) {
        run.hold(i < 3 ? key : 0);
        run.runFrames(1);
        longest = std::max(longest, run.status().cyclesLastFrame);
    }
    return longest;
}

// A title and game of control characters, emoji (surrogate pairs) and lone surrogates of both
// halves, a few dozen characters long, cost the menu what an ordinary title costs: highlighted
// (and scrolled, as it is longer than its row) and played.
TEST(PlayerRobustnessE2E, AHostileTagCostsWhatAnOrdinaryTitleCosts) {
    std::u16string hostile;
    for (int i = 0; i < 12; ++i)
        hostile +=
            std::u16string{u'\x01', u'\xD83C', u'\xDFB5', u'\xD800', u'\xDC00', u'\x1B', u'\x9F'};
    Gd3Tag hostileTag{"", "", "", ""};
    hostileTag.titleJapanese = hostile;
    hostileTag.gameJapanese = hostile;
    const std::string ordinary = "An Ordinary Title Longer Than Its Row Of Cells";
    GbaRun run(buildRom(
        "test",
        {{"0-plain.vgm", SteadyToneTune(523.25, 20.0, {"Plain", "", "", ""}).vgm},
         {"1-hostile.vgm", SteadyToneTune(392.0, 20.0, hostileTag).vgm},
         {"2-ordinary.vgm", SteadyToneTune(440.0, 20.0, {ordinary, ordinary, "", ""}).vgm}}));
    ASSERT_TRUE(run.waitForPlayer());
    run.runFrames(framesFor(2.0));  // the labels' reading ahead after the start is done
    // Down onto each, highlighted long enough for its title to scroll, then A on it.
    const std::uint32_t hostileDown = longestFrameAfter(run, kKeyDown, framesFor(3.0));
    ASSERT_EQ(run.status().tune, 1u);
    const std::uint32_t hostilePlay = longestFrameAfter(run, kKeyA, framesFor(3.0));
    ASSERT_EQ(run.status().state, PlayerStatus::kPlaying);
    run.press(kKeyB);
    const std::uint32_t ordinaryDown = longestFrameAfter(run, kKeyDown, framesFor(3.0));
    ASSERT_EQ(run.status().tune, 2u);
    const std::uint32_t ordinaryPlay = longestFrameAfter(run, kKeyA, framesFor(3.0));
    std::printf(
        "[figures] hostile tag: longest frame %u cycles highlighted, %u played; an ordinary "
        "title %u and %u\n",
        hostileDown, hostilePlay, ordinaryDown, ordinaryPlay);
    EXPECT_LE(hostileDown, ordinaryDown + ordinaryDown / 4);
    EXPECT_LE(hostilePlay, ordinaryPlay + ordinaryPlay / 4);
    EXPECT_LT(hostilePlay, ENGINE_FRAME_CYCLES) << "the main loop stalls past a frame";
    // Up onto it again, stopped, the loop keeps every frame.
    run.press(kKeyB);
    expectResponsive(run, kKeyUp, "up onto the hostile tag",
                     [](const PlayerStatus& s) { return s.tune == 1; });
}

TEST(PlayerRobustnessE2E, AFloodOfWritesWithoutWaitsLeavesTheKeysResponsive) {
    GbaRun run(
        buildRom("test", {{"1-flood.vgm", floodTune()},
                          {"2-tone.vgm", SteadyToneTune(523.25, 2.0, {"Plain", "", "", ""}).vgm}}));
    ASSERT_TRUE(run.waitForPlayer());
    expectResponsive(run, kKeyA, "A on the flood", [](const PlayerStatus& s) {
        return s.state == PlayerStatus::kPlaying && s.tune == 0;
    });
    // The flood holds the tune's clock back: it plays slower than real time, not at all.
    const std::uint32_t position = run.status().position;
    std::printf(
        "[figures] flood: position %u samples after a second of it, player busy %.0f%% "
        "of a frame\n",
        position, 100.0 * run.status().cyclesLastFrame / ENGINE_FRAME_CYCLES);
    EXPECT_LT(position, 0.5 * kVgmRate);
    expectResponsive(run, kKeyR, "R during the flood", [](const PlayerStatus& s) {
        return s.state == PlayerStatus::kPlaying && s.tune == 1;
    });
    expectResponsive(run, kKeyB, "B",
                     [](const PlayerStatus& s) { return s.state == PlayerStatus::kStopped; });
}

TEST(PlayerRobustnessE2E, ManyUnplayableTunesLeaveTheKeysResponsive) {
    // 65,533 files that are no VGM, then one tune: an archive as full as GBFS allows but one.
    const std::string folder = testFolder();
    const std::string tunes = folder + "/tunes";
    const int kUnplayable = 65533;
    FreshFolder(folder, "tunes");
    char name[32];
    for (int i = 0; i < kUnplayable; ++i) {
        std::snprintf(name, sizeof name, "/%05d.vgm", i);
        WriteFile(tunes + name, {'x'});
    }
    WriteFile(tunes + "/99999.vgm", SteadyToneTune(523.25, 10.0, {"Last", "", "", ""}).vgm);
    const std::string rom = folder + "/many.gba";
    BuildRomWithCli(E2E_CLI, E2E_PLAYER, rom, {tunes});

    GbaRun run(rom);
    ASSERT_TRUE(run.waitForPlayer(framesFor(5.0)));
    ASSERT_EQ(run.status().tuneCount, static_cast<std::uint32_t>(kUnplayable + 1));
    std::printf("[figures] many unplayable: the player was ready after %d frames\n", run.frame());
    expectResponsive(
        run, kKeyA, "A on a tune that is no VGM stays there",
        [](const PlayerStatus& s) { return s.state == PlayerStatus::kStopped && s.tune == 0; });
    expectResponsive(run, kKeyR | kKeyDown, "R+Down to the last tune",
                     [](const PlayerStatus& s) { return s.tune == 65533; });
    expectResponsive(run, kKeyA, "A plays it", [](const PlayerStatus& s) {
        return s.state == PlayerStatus::kPlaying && s.tune == 65533;
    });
    expectResponsive(run, kKeyL, "L finds none before it", [](const PlayerStatus& s) {
        return s.state == PlayerStatus::kPlaying && s.tune == 65533;
    });
    expectResponsive(run, kKeyR, "R finds none after it", [](const PlayerStatus& s) {
        return s.state == PlayerStatus::kPlaying && s.tune == 65533;
    });
}

// Bursts of SN76489 writes that take the player several timer ticks each, 50 times a second:
// the tune's position must follow the console's time to the tick.
TEST(PlayerRobustnessE2E, BusyTuneDoesNotDrift) {
    VgmWriter vgm = VgmWriter::Sn76489();
    const int kSeconds = 60;
    for (int burst = 0; burst < kSeconds * 50; ++burst) {
        for (int i = 0; i < 100; ++i) {
            vgm.snWrite(static_cast<std::uint8_t>(0x80 | ((i % 3) << 5) | (i & 15)));
            vgm.snWrite(static_cast<std::uint8_t>((burst + i) & 0x3F));
        }
        vgm.wait(kVgmRate / 50);
    }
    GbaRun run(buildRom("test", {{"busy.vgm", vgm.bytes()}}));
    ASSERT_TRUE(run.waitForPlayer());
    run.press(kKeyA);
    run.runFrames(framesFor(1.0));
    const PlayerStatus start = run.status();
    const int startFrame = run.frame();
    run.runFrames(framesFor(kSeconds - 5));
    const PlayerStatus end = run.status();
    ASSERT_EQ(end.state, PlayerStatus::kPlaying);
    const double expected = (run.frame() - startFrame) * kSamplesPerFrame;
    const double drift = (double(end.position) - double(start.position) - expected) / kVgmRate;
    std::printf("[figures] busy tune: %.1f ms off after %.0f s, busiest frame %.0f%% CPU\n",
                1000.0 * drift, expected / kVgmRate, 100.0 * end.cyclesMax / ENGINE_FRAME_CYCLES);
    EXPECT_LT(std::fabs(drift), 0.002);
}

// Three SN76489 tones and the white noise at their shortest periods, where a chip's work per
// sample grows with its clock, held for `seconds`; the header's clock as given.
std::vector<std::uint8_t> busySnTune(std::uint32_t clock, double seconds) {
    VgmWriter vgm = VgmWriter::Sn76489();
    for (int channel = 0; channel < 3; ++channel) {
        vgm.snWrite(static_cast<std::uint8_t>(0x80 | channel << 5 | 1));
        vgm.snWrite(0x00);
        vgm.snWrite(static_cast<std::uint8_t>(0x90 | channel << 5));
    }
    vgm.snWrite(0xE4);  // white noise at the fastest shift rate
    vgm.snWrite(0xF0);
    vgm.wait(static_cast<std::uint32_t>(seconds * kVgmRate));
    std::vector<std::uint8_t> bytes = vgm.bytes();
    put32(bytes, 0x0C, clock);
    return bytes;
}

// The busiest of `frames` frames of the tune that plays, as the player counts its cycles.
std::uint32_t busiestFrame(GbaRun& run, int frames) {
    std::uint32_t busiest = 0;
    for (int i = 0; i < frames; ++i) {
        run.runFrames(1);
        busiest = std::max(busiest, run.status().cyclesLastFrame);
    }
    return busiest;
}

// A clock far beyond any machine's plays at about the highest a machine used: it costs what a
// real tune at the fastest real clock (4 MHz, the BBC Micro's) costs, not the CPU.
TEST(PlayerRobustnessE2E, AnAbsurdChipClockCostsNoMoreThanARealOne) {
    GbaRun run(buildRom("test", {{"1-absurd.vgm", busySnTune(0x3FFFFFFF, 8.0)},
                                 {"2-real.vgm", busySnTune(4000000, 8.0)}}));
    ASSERT_TRUE(run.waitForPlayer());
    run.press(kKeyA);
    run.runFrames(30);
    ASSERT_EQ(run.status().state, PlayerStatus::kPlaying);
    const std::uint32_t absurd = busiestFrame(run, 120);
    run.press(kKeyR);
    run.runFrames(30);
    ASSERT_EQ(run.status().tune, 1u);
    const std::uint32_t real = busiestFrame(run, 120);
    std::printf("[figures] SN76489 at 0x3FFFFFFF Hz: busiest frame %.1f%% CPU, at 4 MHz "
                "%.1f%%\n",
                100.0 * absurd / ENGINE_FRAME_CYCLES, 100.0 * real / ENGINE_FRAME_CYCLES);
    EXPECT_LT(absurd, real + real / 8);
}

// The loudest a Game Boy tune can be: all four channels at full volume on both sides, the
// master volume at 7, held for a second; and the SN76489 mapping with every voice at full
// volume. Few samples may reach the mixer's rail, but the headroom must not be given away.
std::vector<std::uint8_t> loudDmgChord() {
    VgmWriter vgm = VgmWriter::GameBoy();
    for (auto [reg, value] : std::vector<std::pair<std::uint16_t, std::uint8_t>>{
             {0xFF26, 0x80}, {0xFF24, 0x77}, {0xFF25, 0xFF}, {0xFF11, 0x80}, {0xFF12, 0xF0},
             {0xFF13, 0x00}, {0xFF14, 0x87}, {0xFF16, 0x80}, {0xFF17, 0xF0}, {0xFF18, 0x40},
             {0xFF19, 0x86}, {0xFF1A, 0x00}, {0xFF30, 0xFF}, {0xFF31, 0xFF}, {0xFF32, 0xFF},
             {0xFF33, 0xFF}, {0xFF34, 0xFF}, {0xFF35, 0xFF}, {0xFF36, 0xFF}, {0xFF37, 0xFF},
             {0xFF1A, 0x80}, {0xFF1C, 0x20}, {0xFF1D, 0x00}, {0xFF1E, 0x85}, {0xFF21, 0xF0},
             {0xFF22, 0x10}, {0xFF23, 0x80}}) {
        vgm.gbWrite(reg, value);
    }
    vgm.wait(kVgmRate);
    return vgm.bytes();
}

std::vector<std::uint8_t> loudSnChord() {
    VgmWriter vgm = VgmWriter::Sn76489();
    const int periods[3] = {254, 202, 170};
    for (int ch = 0; ch < 3; ++ch) {
        vgm.snWrite(static_cast<std::uint8_t>(0x80 | ch << 5 | (periods[ch] & 15)));
        vgm.snWrite(static_cast<std::uint8_t>(periods[ch] >> 4));
        vgm.snWrite(static_cast<std::uint8_t>(0x90 | ch << 5));
    }
    vgm.snWrite(0xE4);  // white noise
    vgm.snWrite(0xF0);
    vgm.wait(kVgmRate);
    return vgm.bytes();
}

TEST(PlayerRobustnessE2E, LoudTunesStayInsideTheMixersRange) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> vgm;
        bool loudest;  // must come within 6 dB of the rail
    };
    const Case cases[] = {{"dmg-chord", loudDmgChord(), true},
                          {"sn76489-chord", loudSnChord(), true},
                          {"dmg-test-tune", DmgTestTune().vgm, false},
                          {"sn76489-test-tune", Sn76489TestTune().vgm, false}};
    for (const Case& c : cases) {
        GbaRun run(buildRom("test", {{std::string(c.name) + ".vgm", c.vgm}}));
        ASSERT_TRUE(run.waitForPlayer()) << c.name;
        run.press(kKeyA);
        run.clearMixerCount();
        run.runFrames(framesFor(0.9));
        std::printf(
            "[figures] %s: %.3f%% of the mixer's samples at the rail, peak %.0f%% of "
            "the way to it\n",
            c.name, 100.0 * run.railShare(), 100.0 * run.peakShare());
        EXPECT_LT(run.railShare(), 0.005) << c.name;
        if (c.loudest) {
            EXPECT_GE(run.peakShare(), 0.5) << c.name << ": the headroom is given away";
        }
    }
}

}  // namespace
}  // namespace e2e
