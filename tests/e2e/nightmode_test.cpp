// A real tune: gbsplay's example nightmode.gbs, its register writes logged by gbsplay's
// iodumper and turned into a Game Boy VGM, played by our ROM and compared window by window
// with gbsplay's own rendering. A second ROM with one channel's writes dropped shows that the
// measure tells a faithful player from a broken one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Audio.h"
#include "GbaRun.h"
#include "GbsDump.h"
#include "Process.h"
#include "RomBuild.h"
#include "VgmWriter.h"
#include "core/frame_cycles.h"

namespace e2e {
namespace {

constexpr double kFrameRate = 16777216.0 / ENGINE_FRAME_CYCLES;
constexpr int kSeconds = 30;
// Median similarity a faithful player reaches and a player missing a channel does not.
constexpr double kThreshold = 0.965;

std::vector<std::string> gbsplayArgs(const char* output) {
    return {E2E_GBSPLAY,
            "-o",
            output,
            "-E",
            "l",
            "-r",
            std::to_string(GbaRun::kRate),
            "-t",
            std::to_string(kSeconds),
            "-f",
            "0",
            "-g",
            "0",
            "-T",
            "0",
            E2E_NIGHTMODE,
            "1",
            "1"};
}

std::string readText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// gbsplay's rendering: 16-bit little-endian stereo, taken as the mean of both sides.
std::vector<float> readRendering(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    std::vector<float> mono;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const auto left = static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8);
        const auto right = static_cast<std::int16_t>(bytes[i + 2] | bytes[i + 3] << 8);
        mono.push_back((left + right) / 65536.0f);
    }
    return mono;
}

// Plays the tune for kSeconds; `railShare` gets the share of the mixer's samples at its rail.
std::vector<float> playInEmulator(const std::string& folder, const std::string& name,
                                  const std::string& label, const std::vector<std::uint8_t>& vgm,
                                  double& railShare) {
    const std::string tune = folder + "/" + name + ".vgm";
    const std::string rom = folder + "/" + name + ".gba";
    WriteFile(tune, vgm);
    BuildRomWithCli(E2E_CLI, E2E_PLAYER, rom, {tune});
    GbaRun run(rom);
    EXPECT_TRUE(run.waitForPlayer());
    const std::size_t from = run.samples();
    run.press(kKeyA);
    // The player's own count of its cycles, read while the tune still plays.
    run.runFrames(static_cast<int>((kSeconds - 1) * kFrameRate));
    const PlayerStatus status = run.status();
    EXPECT_EQ(status.state, PlayerStatus::kPlaying);
    std::printf(
        "[figures] nightmode %s: player busy %.1f%% of a frame, at most %.1f%% since start\n",
        label.c_str(), 100.0 * status.cyclesLastFrame / ENGINE_FRAME_CYCLES,
        100.0 * status.cyclesMax / ENGINE_FRAME_CYCLES);
    run.runFrames(static_cast<int>(2 * kFrameRate));
    railShare = run.railShare();
    const std::vector<float> sound = run.mono(from);
    std::printf("[figures] nightmode %s: %.3f%% of the mixer's samples at the rail, level %.4f\n",
                label.c_str(), 100.0 * railShare, AcRms(sound, 0, sound.size()));
    return sound;
}

TEST(NightmodeE2E, SoundsLikeGbsplayAndABrokenChannelDoesNot) {
    const std::string folder = FreshFolder(E2E_WORK, "nightmode");
    const std::string dumpPath = folder + "/nightmode.io.txt";
    const std::string renderPath = folder + "/nightmode.gbsplay.raw";
    ASSERT_EQ(RunProgram(gbsplayArgs("iodumper"), dumpPath, folder + "/iodumper.err"), 0);
    ASSERT_EQ(RunProgram(gbsplayArgs("stdout"), renderPath, folder + "/stdout.err"), 0);
    const std::string dump = readText(dumpPath);
    const std::vector<float> reference = readRendering(renderPath);
    ASSERT_GE(reference.size(), static_cast<std::size_t>((kSeconds - 1) * GbaRun::kRate));

    // The faithful tune, and two broken ones: the lead (square 1) missing, the wave channel
    // missing. Square 2 and noise play in fewer than half of the windows of these 30 s, so a
    // median cannot miss them.
    struct Variant {
        const char* name;
        std::uint16_t first;
        std::uint16_t last;
    };
    const Variant variants[] = {{"faithful", 0, 0},
                                {"square-1 writes dropped", 0xFF10, 0xFF14},
                                {"wave writes dropped", 0xFF1A, 0xFF1E}};
    std::vector<double> medians;
    double railShare = 0.0;
    double faithfulRailShare = 0.0;
    for (const Variant& v : variants) {
        const std::vector<std::uint8_t> vgm = GbsDumpToVgm(
            dump, kSeconds, [&v](std::uint16_t a) { return a >= v.first && a <= v.last; });
        const std::vector<float> played = playInEmulator(
            folder, "nightmode-" + std::to_string(medians.size()), v.name, vgm, railShare);
        if (medians.empty()) {
            faithfulRailShare = railShare;
        }
        const long lag = BestLag(reference, played, GbaRun::kRate, 2 * GbaRun::kRate);
        const std::vector<double> similarity =
            SpectralSimilarity(reference, played, GbaRun::kRate, lag);
        ASSERT_GT(similarity.size(), static_cast<std::size_t>(kSeconds * 5));
        medians.push_back(Median(similarity));
        std::printf(
            "[figures] nightmode %-24s median similarity %.4f over %zu windows of 100 ms "
            "(lag %.1f ms)\n",
            v.name, medians.back(), similarity.size(), 1000.0 * lag / GbaRun::kRate);
    }
    std::printf("[figures] nightmode threshold %.3f\n", kThreshold);
    EXPECT_GE(medians[0], kThreshold) << "our ROM does not sound like gbsplay";
    EXPECT_LT(medians[1], kThreshold) << "the measure does not notice a missing lead voice";
    EXPECT_LT(medians[2], kThreshold) << "the measure does not notice a missing wave channel";
    EXPECT_LT(faithfulRailShare, 0.005) << "the tune clips in the GBA's mixer";
}

}  // namespace
}  // namespace e2e
