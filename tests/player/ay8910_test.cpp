// The software AY-3-8910 / YM2149: pitches, clock divider, volume curves, all envelope
// shapes, the noise register's sequence and the mixer register.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

extern "C" {
#include "ay8910.h"
}
#include "chip_render.h"

namespace {

const uint32_t kMsx = 1789773;
const int kRate = CHIP_RATE_PSG;

struct Ay {
    ay8910 chip{};
    explicit Ay(uint8_t type = 0, uint8_t flags = 1, uint32_t clock = kMsx, uint32_t rate = kRate) {
        ay8910_ops.reset(&chip, clock, AY_FLAGS(type, flags), rate);
    }
    void reg(uint8_t r, uint8_t v) { ay8910_ops.write(&chip, 0, r, v); }
    void tone(int c, unsigned period) {
        reg(static_cast<uint8_t>(2 * c), period & 0xFF);
        reg(static_cast<uint8_t>(2 * c + 1), (period >> 8) & 0x0F);
    }
    Stereo render(uint32_t n) { return renderChip(ay8910_ops, chip, n); }
};

TEST(Ay8910, EveryToneChannelPlaysClockOver16PeriodAcrossTheRange) {
    for (unsigned period : {4095u, 2000u, 1000u, 500u, 254u, 100u, 50u, 20u, 8u}) {
        for (int c = 0; c < 3; ++c) {
            Ay ay;
            ay.tone(c, period);
            ay.reg(7, static_cast<uint8_t>(0x3F & ~(1 << c)));
            ay.reg(static_cast<uint8_t>(8 + c), 15);
            double want = kMsx / (16.0 * period);
            Stereo out = ay.render(kRate);
            EXPECT_NEAR(risingFrequency(out.left, kRate) / want, 1.0, 0.001)
                << "channel " << c << " period " << period;
            EXPECT_EQ(out.left, out.right);
        }
    }
}

// Header flag bit 4 halves the clock of a YM2149, and only of a YM2149.
TEST(Ay8910, ClockDividerFlagHalvesOnlyTheYm) {
    struct Case {
        uint8_t type, flags;
        double factor;
    };
    for (Case c : {Case{0x00, 0x11, 1.0}, Case{0x10, 0x01, 1.0}, Case{0x10, 0x11, 0.5},
                   Case{0x13, 0x10, 0.5}}) {
        Ay ay(c.type, c.flags);
        ay.tone(0, 254);
        ay.reg(7, 0x3E);
        ay.reg(8, 15);
        double want = kMsx / (16.0 * 254) * c.factor;
        EXPECT_NEAR(risingFrequency(ay.render(kRate).left, kRate) / want, 1.0, 0.001)
            << std::hex << int(c.type) << " " << int(c.flags);
    }
}

// With tone and noise off a channel holds its level, which plays samples through the volume.
// AY: the measured steps; YM: 3 dB per fixed step (its 32-step curve at 2v + 1, so even
// volume 0 is a little above silence). All three channels play the same here.
TEST(Ay8910, FixedVolumesFollowEachChipsCurve) {
    const double volts[16] = {1.147, 1.162, 1.169, 1.178, 1.192, 1.213, 1.238, 1.299,
                              1.336, 1.457, 1.573, 1.707, 1.882, 2.06,  2.32,  2.58};
    for (unsigned v = 0; v < 16; ++v) {
        Ay ay(0x00), ym(0x10);
        for (Ay* chip : {&ay, &ym}) {
            chip->reg(7, 0x3F);
            for (uint8_t r : {8, 9, 10})
                chip->reg(r, static_cast<uint8_t>(v));
        }
        double ay_want = AY_CHANNEL_PEAK * (volts[v] - volts[0]) / (volts[15] - volts[0]);
        double ym_want = AY_CHANNEL_PEAK * std::pow(2.0, -(15.0 - v) / 2);
        EXPECT_NEAR(ay.render(16).left[8], 3 * ay_want, 3.0) << "AY volume " << v;
        EXPECT_NEAR(ym.render(16).left[8], 3 * ym_want, 3.0) << "YM volume " << v;
    }
}

// The 16 shapes as their documented pictures, one letter per ramp: D falls, U rises, L holds
// the bottom, H holds the top; the letters repeat for the first four cycles.
std::vector<int> shapeLevels(int shape, int steps) {
    const char* pictures[16] = {"DLLL", "DLLL", "DLLL", "DLLL", "ULLL", "ULLL", "ULLL", "ULLL",
                                "DDDD", "DLLL", "DUDU", "DHHH", "UUUU", "UHHH", "UDUD", "ULLL"};
    std::vector<int> levels;
    for (const char* p = pictures[shape]; *p; ++p)
        for (int k = 0; k < steps; ++k)
            levels.push_back(*p == 'D' ? steps - 1 - k : *p == 'U' ? k : *p == 'H' ? steps - 1 : 0);
    return levels;
}

TEST(Ay8910, AllSixteenEnvelopeShapesOnBothChips) {
    // 1,024,000 Hz at 32,000 Hz: an AY step (16 clocks a period unit) lasts 20 samples at
    // period 40, a YM step (8 clocks) 10 samples; at period 4 they last 2 samples and 1. Slow
    // envelopes render in runs of one level, fast ones sample by sample.
    const uint32_t clock = 1024000, rate = 32000;
    for (uint8_t period : {40, 4}) {
        for (uint8_t type : {0x00, 0x10}) {
            const int steps = type ? 32 : 16;
            const int samples_per_step = (type ? 8 : 16) * period / 32;
            const int16_t* curve = type ? ym2149_curve : ay8910_curve;
            for (int shape = 0; shape < 16; ++shape) {
                Ay ay(type, 1, clock, rate);
                ay.reg(7, 0x3F);
                for (uint8_t r : {8, 9, 10})
                    ay.reg(r, 0x10);
                ay.reg(11, period);
                ay.reg(12, 0);
                ay.reg(13, static_cast<uint8_t>(shape));
                std::vector<int> levels = shapeLevels(shape, steps);
                Stereo out = ay.render(static_cast<uint32_t>(levels.size() * samples_per_step));
                for (size_t k = 0; k < levels.size(); ++k)
                    ASSERT_EQ(out.left[k * samples_per_step + samples_per_step / 2],
                              3 * (curve[levels[k]] / 2))
                        << (type ? "YM" : "AY") << " period " << int(period) << " shape " << shape
                        << " step " << k;
            }
        }
    }
}

// Writing the shape register restarts the envelope from its first step.
TEST(Ay8910, ShapeWriteRestartsTheEnvelope) {
    Ay ay(0x00, 1, 1024000, 32000);
    ay.reg(7, 0x3F);
    ay.reg(8, 0x10);
    ay.reg(11, 40);
    ay.reg(13, 0x0C);  // rising saw
    ay.render(20 * 7 + 3);
    ay.reg(13, 0x0C);
    EXPECT_EQ(ay.render(20).left[10], 0);
}

TEST(Ay8910, NoiseRegisterShiftsOutTheDocumentedSequence) {
    // 16 clocks a period unit: period 20 at 1,024,000 Hz is a shift every 10 samples at 32 kHz.
    Ay ay(0x00, 1, 1024000, 32000);
    ay.reg(6, 20);
    ay.reg(7, 0x37);  // noise on A only
    ay.reg(8, 15);
    const int bits = 400;
    Stereo out = ay.render(1 + 10 * bits);
    uint32_t rng = 1;
    for (int k = 0; k < bits; ++k) {
        rng = (rng >> 1) | (((rng ^ (rng >> 3)) & 1) << 16);
        float want = (rng & 1) ? ay8910_curve[15] / 2 : -(ay8910_curve[15] / 2);
        ASSERT_EQ(out.left[1 + 10 * k + 5], want) << "bit " << k;
    }
}

// A channel with tone and noise both enabled is on only while both are.
TEST(Ay8910, MixerAndsToneAndNoise) {
    auto make = [](uint8_t mixer) {
        Ay ay;
        ay.tone(0, 300);
        ay.reg(6, 7);
        ay.reg(7, mixer);
        ay.reg(8, 15);
        return ay.render(8000).left;
    };
    std::vector<float> tone = make(0x3E), noise = make(0x37), both = make(0x36);
    const float high = ay8910_curve[15] / 2;
    int checked = 0;
    for (size_t i = 0; i < both.size(); ++i) {
        if (std::fabs(tone[i]) != high || std::fabs(noise[i]) != high)
            continue;  // an edge inside this sample
        EXPECT_EQ(both[i], tone[i] > 0 && noise[i] > 0 ? high : -high) << "sample " << i;
        ++checked;
    }
    EXPECT_GT(checked, 4000);
}

}  // namespace
