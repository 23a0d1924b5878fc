// What the end-to-end tests of the player share: ROMs built from test tunes, played from the
// menu, and the notes found in the sound checked against the file's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Audio.h"
#include "GbaRun.h"
#include "RomBuild.h"
#include "VgmWriter.h"
#include "core/frame_cycles.h"
#include "tunes.h"

namespace e2e {

constexpr double kFrameRate = 16777216.0 / ENGINE_FRAME_CYCLES;
constexpr double kPitchTolerance = 0.01;              // relative
constexpr double kTimeTolerance = 0.020;              // seconds

inline int framesFor(double seconds) {
    return static_cast<int>(std::ceil(seconds * kFrameRate));
}

inline std::size_t at(double seconds) {
    return static_cast<std::size_t>(seconds * GbaRun::kRate);
}

// Writes the tunes into a fresh folder named after the running test (so that tests can run
// side by side) and builds a ROM of them, in the given order.
inline std::string buildRom(
    const std::string& name,
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& tunes) {
    const std::string folder =
        FreshFolder(E2E_WORK, ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::vector<std::string> paths;
    for (const auto& [file, bytes] : tunes) {
        paths.push_back(folder + "/" + file);
        WriteFile(paths.back(), bytes);
    }
    const std::string rom = folder + "/" + name + ".gba";
    BuildRomWithCli(E2E_CLI, E2E_PLAYER, rom, paths);
    return rom;
}

// Boots the ROM's menu, presses A on the first tune and lets it play for `seconds`; returns
// the index of the first sample after the press began.
inline std::size_t playFirstTune(GbaRun& run, double seconds) {
    EXPECT_TRUE(run.waitForPlayer()) << "no status block at 0x0203FF00";
    const std::size_t from = run.samples();
    run.press(kKeyA);
    run.runFrames(framesFor(seconds));
    return from;
}

// Where the tune's time 0 falls in the sound: the first note start heard, less the file's
// time of the first note. Negative when nothing is heard.
inline double tuneStart(const TestTune& tune, const std::vector<float>& sound) {
    const std::vector<double> onsets = FindOnsets(sound, GbaRun::kRate);
    return onsets.empty() ? -1.0 : onsets.front() - tune.notes.front().start;
}

// Finds every note of the tune in the sound and checks its start against the first note's,
// its level against the other notes' and its pitch against the file's.
// `tolerance` is how far from its time in the file a note may start, by its voice.
using StartTolerance = std::function<double(const ExpectedNote&)>;
inline void checkNotes(
    const TestTune& tune, const std::vector<float>& sound, const std::string& label,
    const StartTolerance& tolerance = [](const ExpectedNote&) { return kTimeTolerance; }) {
    const int rate = GbaRun::kRate;
    const std::vector<double> onsets = FindOnsets(sound, rate);
    const double zero = tuneStart(tune, sound);
    ASSERT_GE(zero, 0.0) << label << ": no note heard at all";
    std::vector<double> levels;
    for (const ExpectedNote& note : tune.notes) {
        levels.push_back(AcRms(sound, at(zero + note.start + 0.03),
                               at(zero + note.start + note.seconds - 0.03)));
    }
    const double typical = Median(levels);
    double worstPitch = 0.0;
    double worstTime = 0.0;
    for (std::size_t i = 0; i < tune.notes.size(); ++i) {
        const ExpectedNote& note = tune.notes[i];
        const std::string name = label + " note " + std::to_string(i) + " (" + note.voice +
                                 ", at " + std::to_string(note.start) + " s in the file)";
        // Every note sounds at the same setting: none may be much quieter than the rest.
        EXPECT_GT(levels[i], typical / 3)
            << name << " is too quiet: level " << levels[i] << ", the notes' median " << typical;
        // The heard start nearest to the file's time for the note, as an offset from it.
        double nearest = 1e9;
        for (double t : onsets) {
            if (std::fabs(t - zero - note.start) < std::fabs(nearest)) {
                nearest = t - zero - note.start;
            }
        }
        if (nearest < -0.05 || nearest > 0.05) {
            ADD_FAILURE() << name << ": no note start heard within 50 ms";
            continue;
        }
        EXPECT_LE(std::fabs(nearest), tolerance(note))
            << name << " starts " << nearest * 1000 << " ms late";
        worstTime = std::max(worstTime, std::fabs(nearest));
        const std::size_t begin = at(zero + nearest + note.start + 0.03);
        const std::size_t end = at(zero + nearest + note.start + note.seconds - 0.03);
        if (note.hz > 0.0) {
            const double hz = EstimatePitch(sound, rate, begin, end);
            const double error = (hz - note.hz) / note.hz;
            EXPECT_LE(std::fabs(error), kPitchTolerance)
                << name << ": " << hz << " Hz, the file says " << note.hz << " Hz";
            worstPitch = std::max(worstPitch, std::fabs(error));
            std::printf(
                "[figures] %s note %zu %-18s file %8.2f Hz, heard %8.2f Hz (%+.3f%%), "
                "start %+.1f ms, level %.3f\n",
                label.c_str(), i, note.voice.c_str(), note.hz, hz, 100.0 * error, 1000.0 * nearest,
                levels[i]);
        } else {
            std::printf("[figures] %s note %zu %-18s noise, start %+.1f ms, level %.3f\n",
                        label.c_str(), i, note.voice.c_str(), 1000.0 * nearest, levels[i]);
        }
    }
    EXPECT_EQ(onsets.size(), tune.notes.size())
        << label << ": the number of note starts heard is not the file's" << [&] {
               std::string list;
               for (double t : onsets)
                   list += " " + std::to_string(t - zero);
               return std::string(", heard at") + list;
           }();
    std::printf("[figures] %s worst pitch error %.3f%%, worst start error %.1f ms\n", label.c_str(),
                100.0 * worstPitch, 1000.0 * worstTime);
}

}  // namespace e2e
