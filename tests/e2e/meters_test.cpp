// The level meters of lutebox.gba: one bar per voice of the tune's chips beside the status
// line, that rise with the tune's volumes, fall when it goes quiet and are gone when stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "GbaRun.h"
#include "VgmWriter.h"
#include "play_checks.h"

namespace e2e {
namespace {

// The meters' cells: the last 11 of the status row (row 18 of the 8x8 cells).
constexpr int kMeterLeft = 19 * 8;
constexpr int kMeterTop = 18 * 8;

// A second of the Game Boy's square 1 and the SN76489's tone 0 at full volume, then a second
// of both at volume 0.
std::vector<std::uint8_t> loudThenQuiet() {
    VgmWriter vgm = VgmWriter::GameBoy();
    vgm.addSn76489();
    vgm.gbWrite(0xFF26, 0x80);
    vgm.gbWrite(0xFF24, 0x77);
    vgm.gbWrite(0xFF25, 0x11);
    vgm.gbWrite(0xFF11, 0x80);
    vgm.gbWrite(0xFF12, 0xF0);
    vgm.gbWrite(0xFF13, 0x00);
    vgm.gbWrite(0xFF14, 0x87);
    vgm.snWrite(0x8E);
    vgm.snWrite(0x0F);
    vgm.snWrite(0x90);
    vgm.wait(GbaRun::kRate);
    vgm.gbWrite(0xFF12, 0x08);  // converter on, volume 0
    vgm.gbWrite(0xFF14, 0x87);
    vgm.snWrite(0x9F);
    vgm.wait(GbaRun::kRate);
    return vgm.bytes();
}

// Pixels of the meter cells that differ from the screen's background.
int litMeterPixels(const GbaRun& run) {
    const Picture p = run.screen();
    auto pixel = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 3;
        return std::vector<std::uint8_t>(p.rgb.begin() + i, p.rgb.begin() + i + 3);
    };
    const auto background = pixel(p.width - 1, p.height - 1);
    int lit = 0;
    for (int y = kMeterTop; y < kMeterTop + 8; ++y)
        for (int x = kMeterLeft; x < p.width; ++x)
            lit += pixel(x, y) != background;
    return lit;
}

TEST(MetersE2E, BarsFollowTheTuneAndAreGoneWhenStopped) {
    GbaRun run(buildRom("meters", {{"loud-then-quiet.vgm", loudThenQuiet()}}));
    ASSERT_TRUE(run.waitForPlayer());
    EXPECT_EQ(run.status().meterVoices, 0u);
    EXPECT_EQ(litMeterPixels(run), 0) << "no meters before a tune plays";

    run.press(kKeyA);
    run.runFrames(framesFor(0.5));
    PlayerStatus loud = run.status();
    ASSERT_EQ(loud.state, PlayerStatus::kPlaying);
    EXPECT_EQ(loud.meterVoices, 8u) << "four Game Boy voices and four SN76489 voices";
    EXPECT_EQ(loud.meterSum, 30u) << "square 1 and tone 0 at full";
    const int loudPixels = litMeterPixels(run);

    run.runFrames(framesFor(1.0));
    PlayerStatus quiet = run.status();
    ASSERT_EQ(quiet.state, PlayerStatus::kPlaying);
    EXPECT_EQ(quiet.meterVoices, 8u);
    EXPECT_EQ(quiet.meterSum, 0u);
    const int quietPixels = litMeterPixels(run);
    std::printf("[figures] meters: %d lit pixels loud, %d quiet; %u cycles in the last frame\n",
                loudPixels, quietPixels, quiet.meterCycles);
    EXPECT_GT(quietPixels, 0) << "a silent voice keeps its base";
    EXPECT_GT(loudPixels, quietPixels) << "the bars fell";

    run.press(kKeyB);
    EXPECT_EQ(run.status().state, PlayerStatus::kStopped);
    EXPECT_EQ(run.status().meterVoices, 0u);
    EXPECT_EQ(run.status().meterSum, 0u);
    EXPECT_EQ(litMeterPixels(run), 0) << "stopped, the meters are empty";
}

// Tunes with more voices than the meters have cells, for a second, the AY-3-8910's tone A
// alone sounding: an MSX's YM2413, AY-3-8910 and SCC (18 voices, two a tile, in the header's
// order of the chips), and with the Game Boy and an SN76489 before them (26 voices, the narrow
// columns).
struct ManyVoices {
    const char* name;
    bool withGameBoyAndSn;
    unsigned voices;
    unsigned sounding;  // the AY's tone A, after the voices of the chips before it (the YM2413's)
};

class MetersOfManyVoices : public ::testing::TestWithParam<ManyVoices> {};

TEST_P(MetersOfManyVoices, EveryVoiceShowsAndTheSoundingOneLightsItsOwn) {
    const ManyVoices& c = GetParam();
    VgmWriter vgm = VgmWriter::Scc();
    if (c.withGameBoyAndSn) {
        vgm.addGameBoy();
        vgm.addSn76489();
    }
    vgm.addAy8910();
    vgm.addYm2413();
    vgm.ayWrite(0, 0x80);
    vgm.ayWrite(7, 0x3E);  // tone A alone, no noise
    vgm.ayWrite(8, 15);
    vgm.wait(GbaRun::kRate);
    GbaRun run(buildRom(c.name, {{std::string(c.name) + ".vgm", vgm.bytes()}}));
    ASSERT_TRUE(run.waitForPlayer());
    run.press(kKeyA);
    std::uint32_t meterCycles = 0;
    for (int i = 0; i < framesFor(0.5); ++i) {
        run.runFrames(1);
        meterCycles = std::max(meterCycles, run.status().meterCycles);
    }
    ASSERT_EQ(run.status().state, PlayerStatus::kPlaying);
    EXPECT_EQ(run.status().meterVoices, c.voices);
    EXPECT_EQ(run.status().meterSum, 15u);
    std::printf("[figures] meters of %u voices: at most %u cycles a frame\n", c.voices,
                meterCycles);

    // Each voice's column in the meters' base row, as runs of pixels unlike the background.
    const Picture p = run.screen();
    auto differs = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 3;
        const std::size_t bg = (static_cast<std::size_t>(p.height) * p.width - 1) * 3;
        return !std::equal(p.rgb.begin() + i, p.rgb.begin() + i + 3, p.rgb.begin() + bg);
    };
    std::vector<std::pair<int, int>> columns;
    for (int x = kMeterLeft; x < p.width; ++x) {
        if (!differs(x, kMeterTop + 6))
            continue;
        if (columns.empty() || columns.back().second != x)
            columns.push_back({x, x + 1});
        else
            columns.back().second = x + 1;
    }
    ASSERT_EQ(columns.size(), c.voices) << "a column for every voice";
    for (std::size_t v = 0; v < columns.size(); ++v) {
        int raised = 0;  // pixels above the base
        for (int x = columns[v].first; x < columns[v].second; ++x)
            for (int y = kMeterTop; y < kMeterTop + 6; ++y)
                raised += differs(x, y);
        EXPECT_EQ(raised > 0, v == c.sounding) << "voice " << v;
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, MetersOfManyVoices,
                         ::testing::Values(ManyVoices{"msx", false, 18, 9},
                                           ManyVoices{"more", true, 26, 17}),
                         [](const ::testing::TestParamInfo<ManyVoices>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace e2e