// The software SCC / SCC+: pitches, the waveform as it plays, volumes, the enable mask and
// the shared waveform of the SCC's last two channels.
#include <gtest/gtest.h>

#include <cmath>

extern "C" {
#include "scc.h"
}
#include "chip_render.h"

namespace {

const uint32_t kMsx = 1789773;
const int kRate = CHIP_RATE_PSG;

struct Scc {
    scc chip{};
    explicit Scc(uint32_t clock = kMsx, uint32_t rate = kRate) {
        scc_ops.reset(&chip, clock, 0, rate);
    }
    void write(uint8_t port, uint8_t reg, uint8_t v) { scc_ops.write(&chip, port, reg, v); }
    void wave(uint8_t port, uint8_t base, const int8_t* w) {
        for (uint8_t i = 0; i < 32; ++i)
            write(port, static_cast<uint8_t>(base + i), static_cast<uint8_t>(w[i]));
    }
    void period(int c, unsigned p) {
        write(SCC_PORT_PERIOD, static_cast<uint8_t>(2 * c), p & 0xFF);
        write(SCC_PORT_PERIOD, static_cast<uint8_t>(2 * c + 1), (p >> 8) & 15);
    }
    Stereo render(uint32_t n) { return renderChip(scc_ops, chip, n); }
};

// A wave with one rise a pass, so the pitch shows as rises.
struct Waves {
    int8_t square[32], ramp[32];
    Waves() {
        for (int i = 0; i < 32; ++i) {
            square[i] = i < 16 ? 100 : -100;
            ramp[i] = static_cast<int8_t>(-128 + 8 * i);
        }
    }
};

TEST(Scc, EveryChannelPlaysClockOver32PeriodPlusOne) {
    Waves w;
    for (unsigned period : {4095u, 2000u, 1000u, 500u, 200u, 100u, 50u, 20u, 9u}) {
        for (int c = 0; c < 5; ++c) {
            Scc scc;
            scc.wave(SCC_PORT_WAVE_PLUS, static_cast<uint8_t>(32 * c), w.square);
            scc.period(c, period);
            scc.write(SCC_PORT_VOLUME, static_cast<uint8_t>(c), 15);
            scc.write(SCC_PORT_ENABLE, 0, static_cast<uint8_t>(1 << c));
            double want = kMsx / (32.0 * (period + 1));
            Stereo out = scc.render(kRate);
            EXPECT_NEAR(risingFrequency(out.left, kRate) / want, 1.0, 0.001)
                << "channel " << c << " period " << period;
            EXPECT_EQ(out.left, out.right);
        }
    }
}

// Periods below 9 stop the channel.
TEST(Scc, PeriodsBelowNineAreSilent) {
    Waves w;
    for (unsigned period : {0u, 5u, 8u}) {
        Scc scc;
        scc.wave(SCC_PORT_WAVE, 0, w.square);
        scc.period(0, period);
        scc.write(SCC_PORT_VOLUME, 0, 15);
        scc.write(SCC_PORT_ENABLE, 0, 1);
        EXPECT_EQ(peakAbs(scc.render(1000).left), 0) << period;
    }
}

// The wave plays step by step, each byte times the volume: at this clock a step (period 99,
// 100 clocks) lasts exactly 10 samples.
TEST(Scc, WavePlaysItsBytesTimesTheVolume) {
    Waves w;
    for (uint8_t volume : {15, 8, 1}) {
        Scc scc(320000, 32000);
        scc.wave(SCC_PORT_WAVE, 32, w.ramp);
        scc.period(1, 99);
        scc.write(SCC_PORT_VOLUME, 1, volume);
        scc.write(SCC_PORT_ENABLE, 0, 2);
        Stereo out = scc.render(10 * 64);
        for (int k = 0; k < 64; ++k) {
            double want = w.ramp[k % 32] * volume * SCC_VOLUME_GAIN / 128.0;
            ASSERT_NEAR(out.left[10 * k + 5], want, 1.0)
                << "volume " << int(volume) << " step " << k;
        }
    }
}

// Only the channels in the enable mask sound.
TEST(Scc, EnableMaskPicksTheChannels) {
    Waves w;
    for (uint8_t mask : {0x00, 0x01, 0x04, 0x10, 0x1F}) {
        for (int c = 0; c < 5; ++c) {
            Scc scc;
            scc.wave(SCC_PORT_WAVE_PLUS, static_cast<uint8_t>(32 * c), w.square);
            scc.period(c, 300);
            scc.write(SCC_PORT_VOLUME, static_cast<uint8_t>(c), 15);
            scc.write(SCC_PORT_ENABLE, 0, mask);
            EXPECT_EQ(peakAbs(scc.render(500).left) > 0, ((mask >> c) & 1) != 0)
                << "mask " << int(mask) << " channel " << c;
        }
    }
}

// The SCC's waveform memory has one wave for channels 4 and 5 (0x60-0x7F); the SCC+'s has
// five (0x80-0x9F is channel 5's own).
TEST(Scc, FourthAndFifthChannelShareTheSccWave) {
    Waves w;
    struct Case {
        uint8_t port, base;
        bool fourth, fifth;
    };
    for (Case c :
         {Case{SCC_PORT_WAVE, 0x60, true, true}, Case{SCC_PORT_WAVE_PLUS, 0x60, true, false},
          Case{SCC_PORT_WAVE_PLUS, 0x80, false, true}}) {
        for (int ch : {3, 4}) {
            Scc scc;
            scc.wave(c.port, c.base, w.square);
            scc.period(ch, 300);
            scc.write(SCC_PORT_VOLUME, static_cast<uint8_t>(ch), 15);
            scc.write(SCC_PORT_ENABLE, 0, static_cast<uint8_t>(1 << ch));
            EXPECT_EQ(peakAbs(scc.render(500).left) > 0, ch == 3 ? c.fourth : c.fifth)
                << "port " << int(c.port) << " base " << int(c.base) << " channel " << ch + 1;
        }
    }
}

}  // namespace
