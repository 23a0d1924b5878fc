// The software chips on Direct Sound: ROMs built by marlquist-cli from tunes for each chip (and
// for all of them at once, the Game Boy channels among them) must play every note at its pitch
// and within a millisecond of its time, with no buffer missed and no frame lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "play_checks.h"

namespace e2e {
namespace {

// Direct Sound renders each write at its own sample: a note starts within 1 ms of the file's
// time. The Game Boy channels are written from the sound tick (every 0.44 ms), and their notes
// are found less sharply in the sound: they get the tolerance of the Game Boy tests.
constexpr double kSoftTolerance = 0.001;
double startTolerance(const ExpectedNote& note) {
    return note.voice.rfind("Game Boy", 0) == 0 ? kTimeTolerance : kSoftTolerance;
}

// Plays the first tune for `seconds`, checking every frame that the player counted it (until
// the console sleeps after the last tune, when its main loop rightly counts nothing).
std::size_t playCountingFrames(GbaRun& run, double seconds) {
    EXPECT_TRUE(run.waitForPlayer());
    const std::size_t from = run.samples();
    run.press(kKeyA);
    std::uint32_t frames = run.status().frames;
    int stalls = 0;
    const int count = framesFor(seconds);
    for (int i = 0; i < count; ++i) {
        run.runFrames(1);
        const PlayerStatus now = run.status();
        if (now.asleep) {
            break;
        }
        stalls += now.frames != frames + 1;
        frames = now.frames;
        EXPECT_EQ(now.underruns, 0u) << "a buffer missed " << i << " frames after the press";
        if (now.underruns != 0) {
            break;
        }
    }
    EXPECT_EQ(stalls, 0) << "frames the player's main loop did not count";
    return from;
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void putLe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The Mega Drive tune as a VGM 1.01 file: a 0x40-byte header without the YM2612's own clock
// field, its one FM clock at 0x10 serving the YM2612, and the same commands.
TestTune OldMegaDriveTestTune() {
    TestTune tune = MegaDriveTestTune();
    const std::vector<std::uint8_t>& modern = tune.vgm;
    const std::uint32_t start = 0x34 + le32(modern, 0x34);
    const std::uint32_t shift = start - 0x40;
    std::vector<std::uint8_t> old(modern.begin(), modern.begin() + 0x40);
    std::fill(old.begin() + 0x28, old.end(), 0);  // the fields of 1.10 and later
    putLe32(old, 0x08, 0x101);
    putLe32(old, 0x10, le32(modern, 0x2C) & 0x3FFFFFFFu);
    old.insert(old.end(), modern.begin() + start, modern.end());
    putLe32(old, 0x04, le32(modern, 0x04) - shift);
    for (std::size_t field : {0x14, 0x1C}) {  // the tag's and the loop's offsets, if any
        if (le32(modern, field) != 0)
            putLe32(old, field, le32(modern, field) - shift);
    }
    tune.vgm = old;
    return tune;
}

struct ChipCase {
    const char* name;
    TestTune (*make)();
};

class SoftChips : public ::testing::TestWithParam<ChipCase> {};

TEST_P(SoftChips, PlayEveryNoteAtItsPitchAndTimeWithoutUnderrun) {
    const ChipCase& c = GetParam();
    const TestTune tune = c.make();
    GbaRun run(buildRom(c.name, {{std::string(c.name) + ".vgm", tune.vgm}}));
    const std::size_t from = playCountingFrames(run, tune.seconds + 0.5);
    const PlayerStatus status = run.status();
    // The notes, up to the tune's end: the Game Boy channels going quiet there steps the
    // output, which is no note.
    std::vector<float> sound = run.mono(from);
    sound.resize(std::min(sound.size(), at(tune.seconds - 0.05)));
    checkNotes(tune, sound, c.name, startTolerance);
    std::printf("[figures] %s: busiest frame %.1f%% CPU\n", c.name,
                100.0 * status.cyclesMax / ENGINE_FRAME_CYCLES);
}

INSTANTIATE_TEST_SUITE_P(Chips, SoftChips,
                         ::testing::Values(ChipCase{"ay8910", [] { return Ay8910TestTune(0x00); }},
                                           ChipCase{"ym2149", [] { return Ay8910TestTune(0x10); }},
                                           ChipCase{"nesapu", NesApuTestTune},
                                           ChipCase{"scc", SccTestTune},
                                           ChipCase{"megadrive", MegaDriveTestTune},
                                           ChipCase{"megadrive101", OldMegaDriveTestTune},
                                           ChipCase{"ym2203", Ym2203TestTune},
                                           ChipCase{"ym2610", Ym2610TestTune},
                                           ChipCase{"mixed", [] { return MixedTestTune(); }}),
                         [](const ::testing::TestParamInfo<ChipCase>& info) {
                             return std::string(info.param.name);
                         });

// The YM2151 as the other chips above, at the rate the player picks for it.
TEST(SoftChipsFm, Ym2151PlaysEveryNoteAtItsPitchAndTimeWithoutUnderrun) {
    const TestTune tune = Ym2151TestTune();
    GbaRun run(buildRom("ym2151", {{"ym2151.vgm", tune.vgm}}));
    const std::size_t from = playCountingFrames(run, tune.seconds + 0.5);
    const PlayerStatus status = run.status();
    std::vector<float> sound = run.mono(from);
    sound.resize(std::min(sound.size(), at(tune.seconds - 0.05)));
    checkNotes(tune, sound, "ym2151", startTolerance);
    std::printf("[figures] ym2151: busiest frame %.1f%% CPU\n",
                100.0 * status.cyclesMax / ENGINE_FRAME_CYCLES);
}

// Drums from the YM2612's PCM, played by 0x8n commands, by a DAC stream and by a stream's start
// of a block: each starts within a millisecond of the file's time.
TEST(SoftChipsPcm, DrumsFromPcmCommandsAndStreamsStartOnTime) {
    const TestTune tune = Ym2612PcmTestTune();
    GbaRun run(buildRom("ym2612pcm", {{"ym2612pcm.vgm", tune.vgm}}));
    const std::size_t from = playFirstTune(run, tune.seconds + 0.5);
    const PlayerStatus status = run.status();
    std::vector<float> sound = run.mono(from);
    sound.resize(std::min(sound.size(), at(tune.seconds - 0.05)));
    checkNotes(tune, sound, "ym2612pcm", startTolerance);
    std::printf("[figures] ym2612pcm: busiest frame %.1f%% CPU, %u underruns\n",
                100.0 * status.cyclesMax / ENGINE_FRAME_CYCLES, static_cast<unsigned>(status.underruns));
}

// The same without a missed buffer.
TEST(SoftChipsPcm, DrumsFromPcmPlayWithoutUnderrun) {
    const TestTune tune = Ym2612PcmTestTune();
    GbaRun run(buildRom("ym2612pcm", {{"ym2612pcm.vgm", tune.vgm}}));
    playCountingFrames(run, tune.seconds + 0.5);
}

// A DAC stream writes thousands of times a second from code in slow memory: at 16 kHz beside
// FM channels it must still leave every buffer in time.
TEST(SoftChipsPcm, AFastDacStreamBesideFmChannelsPlaysWithoutUnderrun) {
    GbaRun run(buildRom("ym2612stream", {{"ym2612stream.vgm", Ym2612StreamTune(2, 16000, 3.0)}}));
    playCountingFrames(run, 3.0);
    std::printf("[figures] ym2612 stream at 16 kHz: busiest frame %.1f%% CPU\n",
                100.0 * run.status().cyclesMax / ENGINE_FRAME_CYCLES);
}

// Drums written byte by byte to the DAC at 11 kHz, beside five FM channels and the SN76489 (a
// dense Mega Drive tune): every buffer in time at the rate the player picks.
TEST(SoftChipsPcm, DacDrumsWrittenAt11KHzBesideFiveFmChannelsPlayWithoutUnderrun) {
    GbaRun run(buildRom("ym2612dac", {{"ym2612dac.vgm", Ym2612DacDrumsTune(5.0)}}));
    playCountingFrames(run, 4.0);
    std::printf("[figures] ym2612 DAC drums at 11 kHz: busiest frame %.1f%% CPU at %u Hz\n",
                100.0 * run.status().cyclesMax / ENGINE_FRAME_CYCLES, run.status().rate);
}

// A NES tune ripped from an NSF that never turns its channels on (the NSF player did, before
// the rip begins) plays every note, and still sounds after 5 s as loud as at its start.
TEST(SoftChipsNes, ARipThatNeverWrites4015KeepsSounding) {
    const TestTune tune = NesRipTestTune();
    GbaRun run(buildRom("nesrip", {{"nesrip.vgm", tune.vgm}}));
    const std::size_t from = playCountingFrames(run, tune.seconds + 0.5);
    std::vector<float> sound = run.mono(from);
    sound.resize(std::min(sound.size(), at(tune.seconds - 0.05)));
    // The triangle resting at its first step steps the output as the tune starts: no note,
    // but the tune's only sound loud enough to be taken for one before the first note.
    std::fill(sound.begin(), sound.begin() + at(tune.notes.front().start - 0.05), 0.0f);
    // The triangle starts when its linear counter loads, at the frame counter's next quarter
    // frame: up to 14,910 CPU cycles (8.3 ms) after the write in the 5-step mode.
    checkNotes(tune, sound, "nesrip", [](const ExpectedNote& note) {
        return note.voice == "triangle" ? 0.0085 : kSoftTolerance;
    });
    const double start = AcRms(sound, at(0.2), at(1.2)), late = AcRms(sound, at(5.0), at(6.0));
    EXPECT_GT(late, start / 2) << "falls silent: level " << late << " after 5 s, " << start
                               << " in the first second";
}

// The YM2413 alone and beside the AY.
INSTANTIATE_TEST_SUITE_P(
    Ym2413, SoftChips,
    ::testing::Values(ChipCase{"ym2413", [] { return Ym2413TestTune(false); }},
                      ChipCase{"ym2413_ay", [] { return Ym2413TestTune(true); }}),
    [](const ::testing::TestParamInfo<ChipCase>& info) { return std::string(info.param.name); });

// The same notes ten minutes apart: the second round must start where the file says, to the
// millisecond for Direct Sound, so neither the output rate nor the tune's clock drifts, and the
// Game Boy channels stay with the software chips.
TEST(SoftChipsLong, TenMinutesLaterTheNotesAreStillOnTime) {
    const double kApart = 600.0;
    const TestTune tune = MixedTestTune(kApart);
    GbaRun run(buildRom("long", {{"long.vgm", tune.vgm}}));
    const std::size_t from = playFirstTune(run, tune.seconds + 0.5);
    EXPECT_EQ(run.status().underruns, 0u) << "Direct Sound underruns";
    std::vector<float> sound = run.mono(from);
    sound.resize(std::min(sound.size(), at(tune.seconds - 0.05)));
    checkNotes(tune, sound, "ten minutes", startTolerance);
}

// A tune whose header names two of every PSG chip costs too much for the highest rate (by the
// cost table, even for the lowest, where it then plays): every note (on the first chips, the
// Game Boy's among them) still plays at its pitch and time.
TEST(SoftChipsLowRate, ATuneTooHeavyForTheHighestRatePlaysItsNotesAtALowerOne) {
    TestTune tune = MixedTestTune();
    for (std::size_t clock : {0x0C, 0x74, 0x84, 0x9C}) {
        tune.vgm[clock + 3] |= 0x40;  // the dual-chip bit
    }
    GbaRun run(buildRom("lowrate", {{"lowrate.vgm", tune.vgm}}));
    const std::size_t from = playCountingFrames(run, 0.2);
    const std::uint32_t rate = run.status().rate;
    EXPECT_EQ(rate, 10512u) << "the rate the cost table gives these chips";
    run.runFrames(framesFor(tune.seconds + 0.3));
    EXPECT_EQ(run.status().underruns, 0u);
    std::vector<float> sound = run.mono(from);
    sound.resize(std::min(sound.size(), at(tune.seconds - 0.05)));
    // Each NES APU's triangle rests at its top step, a level the start steps up to (and the
    // output's filter lets fade): no note, and heard before the first one.
    std::fill(sound.begin(), sound.begin() + at(tune.notes.front().start - 0.05), 0.0f);
    checkNotes(tune, sound, "every PSG chip twice", startTolerance);
    std::printf("[figures] every PSG chip twice: %u Hz, busiest frame %.1f%% CPU\n", rate,
                100.0 * run.status().cyclesMax / ENGINE_FRAME_CYCLES);
}

// Start holds Direct Sound where it is: quiet, the position still, no underrun counted; a
// second Start goes on with the same note.
TEST(SoftChipsPause, StartHoldsAndResumesTheSoftwareChips) {
    VgmWriter vgm = VgmWriter::Sn76489();
    const int n = static_cast<int>(std::lround(kSn76489Clock / (32.0 * 440.0)));
    const double hz = kSn76489Clock / (32.0 * n);
    vgm.snWrite(static_cast<std::uint8_t>(0x80 | (n & 15)));
    vgm.snWrite(static_cast<std::uint8_t>(n >> 4));
    vgm.snWrite(0x90);
    vgm.wait(5 * kVgmRate);
    GbaRun run(buildRom("pause", {{"tone.vgm", vgm.bytes()}}));
    playFirstTune(run, 0.5);
    const double playing = AcRms(run.mono(), run.samples() - at(0.2), run.samples());
    run.press(kKeyStart);
    const PlayerStatus paused = run.status();
    ASSERT_EQ(paused.state, PlayerStatus::kPaused);
    const std::size_t pausedAt = run.samples();
    run.runFrames(framesFor(0.4));
    EXPECT_EQ(run.status().position, paused.position);
    const double quiet = AcRms(run.mono(), pausedAt + at(0.05), run.samples());
    EXPECT_LT(quiet, 0.01 * playing) << "level playing " << playing;

    run.press(kKeyStart);
    EXPECT_EQ(run.status().state, PlayerStatus::kPlaying);
    run.runFrames(framesFor(0.4));
    EXPECT_GT(run.status().position, paused.position);
    EXPECT_EQ(run.status().underruns, 0u);
    const std::vector<float> sound = run.mono();
    const std::size_t end = sound.size() - at(0.05);
    EXPECT_NEAR(EstimatePitch(sound, GbaRun::kRate, end - at(0.25), end), hz, hz * kPitchTolerance);
}

}  // namespace
}  // namespace e2e
