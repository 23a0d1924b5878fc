// The mixer: accumulation buffer to the FIFOs' 8-bit samples, volume modifier, fade, clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

extern "C" {
#include "mixer.h"
}

namespace {

TEST(Mixer, VolumeModifierByteMeansAnExponent) {
    const std::pair<uint8_t, int32_t> cases[] = {{0x00, 0},   {0x20, 32}, {0xC0, 192}, {0xC1, -64},
                                                 {0xC2, -62}, {0xFF, -1}, {0xE0, -32}};
    for (auto [byte, exponent] : cases)
        EXPECT_EQ(mixer_modifier(byte), exponent) << std::hex << int(byte);
}

struct MixCase {
    uint8_t modifier;
    uint32_t volume;
    int32_t in_left, in_right;
    int8_t out_left, out_right;
    uint32_t clipped;
};

// The sum is divided by 32 (full scale comes to 120), the modifier multiplies by 2^(m/32),
// the fade by volume / 256, rounding to the nearest step; what goes past the range is cut and
// counted.
TEST(Mixer, ScalesClipsAndCounts) {
    const int32_t full = CHIP_FULL_SCALE;
    const MixCase cases[] = {
        {0x00, 256, full, -full, 120, -120, 0},  // 3840 / 32
        {0x00, 256, 1000, -2010, 31, -63, 0},    // 31.25, -62.81
        {0x20, 256, 1010, -1810, 63, -113, 0},   // x2: 63.13, -113.13
        {0x10, 256, 2000, -1000, 88, -44, 0},    // x2^0.5: 88.39, -44.19
        {0xE0, 256, 3000, -3000, 47, -47, 0},    // x0.5: 46.88
        {0xC1, 256, full, -3000, 30, -23, 0},    // -64 means x0.25: 30, -23.44
        {0x40, 256, 1100, -full, 127, -128, 2},  // x4: 137.5 and -480 are cut
        {0x00, 128, 3000, -1100, 47, -17, 0},    // half volume: 46.88, -17.19
        {0x00, 0, full, -full, 0, 0, 0},        {0xC0, 256, 100, 0, 127, 0, 1},  // x64: 200
    };
    for (const MixCase& c : cases) {
        chip_mixer m;
        mixer_reset(&m, c.modifier, 0);  // no chip: no level
        mixer_set_volume(&m, c.volume);
        std::vector<chip_frame> acc(4, chip_pack(c.in_left, c.in_right));
        std::vector<int8_t> left(4), right(4);
        mixer_output(&m, acc.data(), left.data(), right.data(), 4);
        EXPECT_EQ(left[3], c.out_left) << std::hex << int(c.modifier) << " " << c.volume;
        EXPECT_EQ(right[3], c.out_right) << std::hex << int(c.modifier) << " " << c.volume;
        EXPECT_EQ(m.clipped, 4 * c.clipped) << std::hex << int(c.modifier);
        EXPECT_EQ(acc, std::vector<chip_frame>(4, 0)) << "the buffer is cleared for the next round";
    }
}

// A tune plays at its lead chip's level (the FM chip beside PSGs, the SCC beside its AY), on top
// of the header's volume modifier: 2^((level + modifier) / 32), to the step the gain holds.
TEST(Mixer, TunePlaysAtItsLeadChipsLevel) {
    struct LevelCase {
        uint32_t chips;
        int lead;
        uint8_t modifier;
    };
    const LevelCase cases[] = {
        {VGM_HAS(VGM_SN76489), VGM_SN76489, 0},
        {VGM_HAS(VGM_SN76489) | VGM_HAS(VGM_SN76489_2), VGM_SN76489_2, 0},
        {VGM_HAS(VGM_SN76489) | VGM_HAS(VGM_YM2612), VGM_YM2612, 0},  // Mega Drive
        {VGM_HAS(VGM_AY8910) | VGM_HAS(VGM_SCC), VGM_SCC, 0},         // MSX with an SCC cartridge
        {VGM_HAS(VGM_AY8910) | VGM_HAS(VGM_SCC) | VGM_HAS(VGM_YM2413), VGM_YM2413, 0},
        {VGM_HAS(VGM_AY8910), VGM_AY8910, 0x20},  // the modifier still doubles
        {VGM_HAS(VGM_NESAPU) | VGM_HAS(VGM_DMG), VGM_NESAPU, 0xE0},  // the Game Boy is no mixer's
        {VGM_HAS(VGM_YM2608), VGM_YM2608, 0},
        {VGM_HAS(VGM_YM2610), VGM_YM2610, 0},
        {VGM_HAS(VGM_YM2151), VGM_YM2151, 0},
        {VGM_HAS(VGM_YM2203), VGM_YM2203, 0},
    };
    for (const LevelCase& c : cases) {
        chip_mixer m;
        mixer_reset(&m, c.modifier, c.chips);
        const int32_t in = 1000;
        std::vector<chip_frame> acc(4, chip_pack(in, -in));
        std::vector<int8_t> left(4), right(4);
        mixer_output(&m, acc.data(), left.data(), right.data(), 4);
        const double exponent = (mixer_chip_level[c.lead] + mixer_modifier(c.modifier)) / 32.0;
        const double want = in * std::pow(2.0, exponent) / 32;
        EXPECT_NEAR(left[3], want, 0.51) << std::hex << c.chips;
        EXPECT_NEAR(right[3], -want, 0.51) << std::hex << c.chips;
    }
}

// Packed stereo frames add both sides at once, negative values included.
TEST(Mixer, PackedFramesAddPerSide) {
    const std::pair<int32_t, int32_t> values[] = {{-3840, 3840}, {1, -1}, {-25000, -2000}, {0, -1}};
    chip_frame sum = 0;
    int32_t left = 0, right = 0;
    for (auto [l, r] : values) {
        sum += chip_pack(l, r);
        left += l;
        right += r;
        EXPECT_EQ(chip_left(sum), left);
        EXPECT_EQ(chip_right(sum), right);
    }
}

}  // namespace
