// The software SN76489: pitches, noise sequences, volume steps, periods 0 and 1, stereo.
#include <gtest/gtest.h>

#include <cmath>

extern "C" {
#include "sn76489_synth.h"
}
#include "chip_render.h"

namespace {

const uint32_t kNtsc = 3579545;
const int kRate = CHIP_RATE_PSG;

struct Sn {
    sn_synth chip{};
    explicit Sn(uint32_t flags = SN_SYNTH_FLAGS(0x0009, 16, 0), uint32_t clock = kNtsc,
                uint32_t rate = kRate) {
        sn_synth_ops.reset(&chip, clock, flags, rate);
    }
    void byte(uint8_t v) { sn_synth_ops.write(&chip, SN_PORT_DATA, 0, v); }
    void tone(int c, unsigned period, unsigned atten = 0) {
        byte(static_cast<uint8_t>(0x80 | (c << 5) | (period & 15)));
        byte(static_cast<uint8_t>((period >> 4) & 0x3F));
        byte(static_cast<uint8_t>(0x90 | (c << 5) | atten));
    }
    Stereo render(uint32_t n) { return renderChip(sn_synth_ops, chip, n); }
};

TEST(SnSynth, EveryToneChannelPlaysClockOver32PeriodAcrossTheRange) {
    // From the lowest note to the highest one below the output's Nyquist frequency.
    for (unsigned period : {1023u, 700u, 381u, 254u, 127u, 64u, 31u, 16u, 9u}) {
        for (int c = 0; c < 3; ++c) {
            Sn sn;
            sn.tone(c, period);
            double want = kNtsc / (32.0 * period);
            double got = risingFrequency(sn.render(kRate).left, kRate);
            EXPECT_NEAR(got / want, 1.0, 0.001) << "channel " << c << " period " << period;
        }
    }
}

TEST(SnSynth, PeriodZeroIs0x400WithTheTiFlag) {
    Sn sn(SN_SYNTH_FLAGS(0x0003, 15, SN_FLAG_ZERO_IS_400));
    sn.tone(1, 0);
    EXPECT_NEAR(risingFrequency(sn.render(kRate).left, kRate), kNtsc / (32.0 * 1024), 0.05);
}

// Sega chips hold the output high for periods 0 and 1, so volume writes play samples; the
// levels follow the 2 dB steps down to silence at 15.
TEST(SnSynth, SegaPeriodsZeroAndOneHoldTheOutputAtTheVolumeTablesLevel) {
    for (unsigned period : {0u, 1u}) {
        for (unsigned atten = 0; atten < 16; ++atten) {
            Sn sn;
            sn.tone(0, period, atten);
            Stereo out = sn.render(64);
            double want = atten == 15 ? 0.0 : SN_CHANNEL_PEAK * std::pow(10.0, -0.1 * atten);
            EXPECT_NEAR(out.left[10], want, 0.6) << "period " << period << " atten " << atten;
            EXPECT_EQ(out.left[10], out.left[60]);
        }
    }
}

// A tone above the output's Nyquist frequency plays its average, nothing for a square.
TEST(SnSynth, UltrasonicToneIsSilent) {
    Sn sn(SN_SYNTH_FLAGS(0x0003, 15, SN_FLAG_ZERO_IS_400));
    sn.tone(0, 2);  // 56 kHz
    EXPECT_EQ(peakAbs(sn.render(2000).left), 0.0);
}

int parity(uint32_t x) {
    int p = 0;
    for (; x; x &= x - 1)
        p ^= 1;
    return p;
}

// The first bits the noise channel plays after a write to its register, read in the middle
// of each bit: the clock is chosen so that a shift comes every 20 samples exactly.
TEST(SnSynth, NoiseRegisterShiftsOutTheDocumentedSequence) {
    struct Case {
        uint16_t feedback;
        uint8_t width;
        bool white;
    };
    const Case cases[] = {{0x0009, 16, true},
                          {0x0003, 15, true},
                          {0x0006, 15, true},
                          {0x0009, 16, false},
                          {0x0003, 15, false}};
    const uint32_t rate = 32000, clock = 2048 * rate / 20;  // rate 2: a shift per 2048 clocks
    for (const Case& c : cases) {
        Sn sn(SN_SYNTH_FLAGS(c.feedback, c.width, 0), clock, rate);
        sn.byte(static_cast<uint8_t>(0xE0 | (c.white ? 4 : 0) | 2));
        sn.byte(0xF0);  // noise at full volume
        const int bits = 300;
        Stereo out = sn.render(1 + 20 * bits);
        uint32_t lfsr = 1u << (c.width - 1);
        for (int k = 0; k < bits; ++k) {
            uint32_t in = c.white ? parity(lfsr & c.feedback) : (lfsr & 1);
            lfsr = (lfsr >> 1) | (in << (c.width - 1));
            float want = (lfsr & 1) ? SN_CHANNEL_PEAK : -SN_CHANNEL_PEAK;
            ASSERT_EQ(out.left[1 + 20 * k + 10], want)
                << "feedback " << c.feedback << " width " << int(c.width) << " bit " << k;
        }
    }
}

// Periodic noise at tone 2's rate: one set bit going round the register, so its pitch is
// the shift rate over the register's width.
TEST(SnSynth, PeriodicNoiseFollowsToneTwoAndTheRegisterWidth) {
    for (uint8_t width : {16, 15}) {
        Sn sn(SN_SYNTH_FLAGS(0x0009, width, 0));
        sn.tone(2, 10, 15);  // tone 2 silent, only its rate counts
        sn.byte(0xE3);
        sn.byte(0xF0);
        double want = kNtsc / (32.0 * 10) / width;
        EXPECT_NEAR(risingFrequency(sn.render(kRate).left, kRate) / want, 1.0, 0.001)
            << "width " << int(width);
    }
}

TEST(SnSynth, GameGearStereoRoutesEachChannel) {
    struct Case {
        uint8_t stereo;
        bool left, right;
    };
    const Case cases[] = {{0xFF, true, true},
                          {0x10, true, false},
                          {0x01, false, true},
                          {0xEE, false, false},
                          {0x11, true, true}};
    for (const Case& c : cases) {
        Sn sn;
        sn.tone(0, 100);
        sn_synth_ops.write(&sn.chip, SN_PORT_STEREO, 0, c.stereo);
        Stereo out = sn.render(4000);
        EXPECT_EQ(peakAbs(out.left) > 0, c.left) << std::hex << int(c.stereo);
        EXPECT_EQ(peakAbs(out.right) > 0, c.right) << std::hex << int(c.stereo);
    }
}

// Two bytes make a period: the latch sets the low four bits, a data byte the high six, and a
// second data byte replaces only the high bits. A data byte after an attenuation latch goes to
// the attenuation.
TEST(SnSynth, DataBytesGoToTheLatchedRegister) {
    Sn sn;
    sn.byte(0x8F);  // tone 0, low bits 0xF
    sn.byte(0x3F);  // 0x3FF
    sn.byte(0x08);  // 0x08F
    sn.byte(0x9F);  // attenuation 15 ...
    sn.byte(0x02);  // ... then 2
    double want = kNtsc / (32.0 * 0x08F);
    Stereo out = sn.render(kRate);
    EXPECT_NEAR(risingFrequency(out.left, kRate) / want, 1.0, 0.001);
    EXPECT_EQ(peakAbs(out.left), sn_synth_volume[2]);
}

}  // namespace
