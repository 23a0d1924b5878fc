// The software NES APU: pitches, sweep, envelope, length and linear counters, the frame
// counter's two modes, the noise register in both modes, DPCM playback and the mixer tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

extern "C" {
#include "nesapu.h"
#include "nesapu_mix.h"
}
#include "chip_render.h"

namespace {

const uint32_t kNtsc = 1789773;
const int kRate = CHIP_RATE_PSG;
// The triangle rests on its first step (level 15) until it runs: 3 * 15 in the second mixer.
const int kTriangleRest = 15 * 3 * NESAPU_TND_UNIT;

struct Apu {
    nesapu chip{};
    explicit Apu(uint32_t clock = kNtsc, uint32_t rate = kRate) {
        nesapu_ops.reset(&chip, clock, 0, rate);
    }
    void reg(uint8_t r, uint8_t v) { nesapu_ops.write(&chip, 0, r, v); }
    // A pulse at constant volume 15, length counter halted, sweep off (negate keeps periods
    // from 0x400 up from being silenced).
    void pulse(int which, unsigned period, uint8_t duty = 2) {
        uint8_t base = static_cast<uint8_t>(4 * which);
        reg(base, static_cast<uint8_t>(duty << 6 | 0x30 | 15));
        reg(base + 1, 0x08);
        reg(base + 2, period & 0xFF);
        reg(base + 3, static_cast<uint8_t>(0x08 | (period >> 8)));
    }
    Stereo render(uint32_t n) { return renderChip(nesapu_ops, chip, n); }
    // The pulses' part while triangle, noise and DMC rest.
    std::vector<float> renderPulses(uint32_t n) {
        std::vector<float> x = render(n).left;
        for (float& v : x)
            v -= nesapu_tnd_mix[kTriangleRest];
        return x;
    }
};

TEST(NesApu, PulsesPlayClockOver16PeriodPlusOneAtEveryDuty) {
    for (unsigned period : {2047u, 1000u, 500u, 253u, 100u, 50u, 20u, 8u}) {
        for (int which = 0; which < 2; ++which) {
            for (uint8_t duty = 0; duty < 4; ++duty) {
                Apu apu;
                apu.reg(0x15, 0x03);
                apu.pulse(which, period, duty);
                double want = kNtsc / (16.0 * (period + 1));
                double got = risingFrequency(apu.render(kRate).left, kRate);
                EXPECT_NEAR(got / want, 1.0, 0.001)
                    << "pulse " << which << " period " << period << " duty " << int(duty);
            }
        }
    }
}

TEST(NesApu, TrianglePlaysClockOver32PeriodPlusOne) {
    for (unsigned period : {2047u, 1000u, 500u, 200u, 100u, 50u, 20u, 10u, 3u}) {
        Apu apu;
        apu.reg(0x15, 0x04);
        apu.reg(0x08, 0xFF);  // linear counter held loaded
        apu.reg(0x0A, period & 0xFF);
        apu.reg(0x0B, static_cast<uint8_t>(0x08 | (period >> 8)));
        double want = kNtsc / (32.0 * (period + 1));
        double got = risingFrequency(apu.render(kRate).left, kRate);
        EXPECT_NEAR(got / want, 1.0, 0.001) << "period " << period;
    }
}

// Periods below 8 and sweeps that would pass 0x7FF silence a pulse, even with the sweep off.
TEST(NesApu, SweepUnitSilencesOutOfRangePeriods) {
    struct Case {
        unsigned period;
        uint8_t sweep;
        bool audible;
    };
    for (Case c : {Case{0x500, 0x00, false}, Case{0x500, 0x08, true}, Case{0x3FF, 0x00, true},
                   Case{0x600, 0x02, true}, Case{0x6FF, 0x01, false}, Case{7, 0x08, false}}) {
        Apu apu;
        apu.reg(0x15, 0x01);
        apu.pulse(0, c.period);
        apu.reg(0x01, c.sweep);
        EXPECT_EQ(peakAbs(apu.renderPulses(2000)) > 0, c.audible)
            << std::hex << c.period << " sweep " << int(c.sweep);
    }
}

// A downward sweep subtracts in ones' complement on pulse 1 and in twos' complement on pulse
// 2: period 0x200 shifted by 1 becomes 0xFF and 0x100 at the first half frame.
TEST(NesApu, DownwardSweepDiffersBetweenThePulses) {
    Apu apu;
    apu.reg(0x15, 0x03);
    for (int which = 0; which < 2; ++which) {
        apu.pulse(which, 0x200);
        apu.reg(static_cast<uint8_t>(4 * which + 1), 0xF9);  // on, divider 7, negate, shift 1
    }
    Stereo out = apu.render(300 + 1800);  // the first half frame comes at 14913 cycles
    EXPECT_EQ(apu.chip.pulse[0].period, 0xFF);
    EXPECT_EQ(apu.chip.pulse[1].period, 0x100);
    Apu one;
    one.reg(0x15, 0x01);
    one.pulse(0, 0x200);
    one.reg(0x01, 0xF9);
    std::vector<float> after = one.render(300 + 1800).left;
    after.erase(after.begin(), after.begin() + 300);
    EXPECT_NEAR(risingFrequency(after, kRate) / (kNtsc / (16.0 * 0x100)), 1.0, 0.001);
}

// The envelope decays a step per quarter frame at period 0, from 15 after the length write;
// it stops at 0, or starts over with the loop flag.
TEST(NesApu, EnvelopeDecaysAQuarterFrameAStep) {
    for (bool loop : {false, true}) {
        Apu apu;
        apu.reg(0x15, 0x01);
        apu.reg(0x00, loop ? 0xA0 : 0x80);  // duty 2, envelope period 0
        apu.reg(0x01, 0x08);
        apu.reg(0x02, 0xFF);
        apu.reg(0x03, 0x08);                            // length 254, period 0x0FF
        const double quarter = 7457.0 * kRate / kNtsc;  // 131.4 samples, in 4-step mode
        std::vector<float> out = apu.renderPulses(static_cast<uint32_t>(22 * quarter));
        for (int k = 1; k < 20; ++k) {
            int want = loop ? (16 - k % 16) % 16 : std::max(16 - k, 0);
            size_t from = static_cast<size_t>(k * quarter + 3),
                   to = static_cast<size_t>((k + 1) * quarter - 3);
            std::vector<float> window(out.begin() + from, out.begin() + to);
            EXPECT_EQ(peakAbs(window), nesapu_pulse_mix[want * NESAPU_PULSE_UNIT])
                << (loop ? "loop" : "once") << " quarter frame " << k;
        }
    }
}

// The length counter counts at half frames: 14913 and 29829 cycles in the 4-step mode; in the
// 5-step mode at the write to $4017 and then at 14913 and 37281 (the counter is loaded after
// the write here); a halted counter never stops the channel.
TEST(NesApu, LengthCounterStopsThePulseAtTheModesHalfFrames) {
    struct Case {
        uint8_t mode;
        bool halt;
        double stop_cycles;
    };
    for (Case c : {Case{0x00, false, 29829}, Case{0x80, false, 37281}, Case{0x00, true, 0},
                   Case{0x80, true, 0}}) {
        Apu apu;
        apu.reg(0x15, 0x01);
        apu.reg(0x17, c.mode);  // the 5-step mode clocks once at the write
        apu.reg(0x00, static_cast<uint8_t>(0x90 | (c.halt ? 0x20 : 0) | 15));
        apu.reg(0x01, 0x08);
        apu.reg(0x02, 0x80);
        apu.reg(0x03, 0x18);  // length index 3: 2 half frames
        std::vector<float> out = apu.renderPulses(3000);
        if (c.stop_cycles == 0) {
            EXPECT_GT(peakAbs(out, 2500), 0) << "halted, mode " << int(c.mode);
            continue;
        }
        size_t stop = static_cast<size_t>(std::ceil(c.stop_cycles * kRate / kNtsc));
        std::vector<float> before(out.begin() + stop - 120, out.begin() + stop - 1);
        EXPECT_GT(peakAbs(before), 0) << "mode " << int(c.mode);
        EXPECT_EQ(peakAbs(out, stop + 1), 0) << "mode " << int(c.mode);
    }
}

// The triangle stops when its linear counter runs out (reload value 16: 16 quarter frames
// after the first) and then holds its level.
TEST(NesApu, LinearCounterStopsTheTriangle) {
    Apu apu;
    apu.reg(0x15, 0x04);
    apu.reg(0x08, 0x10);  // control off, reload 16
    apu.reg(0x0A, 0x40);
    apu.reg(0x0B, 0x08);
    const double quarter = 7457.0 * kRate / kNtsc;
    Stereo out = apu.render(static_cast<uint32_t>(20 * quarter));
    auto moving = [&](double from, double to) {
        std::vector<float> w(out.left.begin() + static_cast<size_t>(from * quarter),
                             out.left.begin() + static_cast<size_t>(to * quarter));
        return *std::max_element(w.begin(), w.end()) != *std::min_element(w.begin(), w.end());
    };
    EXPECT_TRUE(moving(15.2, 15.9));
    EXPECT_FALSE(moving(17.2, 19.9));
}

int noiseCycle(int tap) {
    uint32_t lfsr = 1;
    for (int n = 1;; ++n) {
        lfsr = (lfsr >> 1) | (((lfsr ^ (lfsr >> tap)) & 1) << 14);
        if (lfsr == 1)
            return n;
    }
}

// The noise register's first bits in both modes, read in the middle of each: the clock makes
// its slowest period (4068 cycles) exactly 40 samples.
TEST(NesApu, NoiseRegisterShiftsOutTheDocumentedSequence) {
    for (bool short_mode : {false, true}) {
        Apu apu(4068 * 800, 32000);
        apu.reg(0x15, 0x08);
        apu.reg(0x0C, 0x3F);  // constant volume 15, halted
        apu.reg(0x0E, static_cast<uint8_t>((short_mode ? 0x80 : 0) | 15));
        apu.reg(0x0F, 0x08);
        const int bits = 300;
        Stereo out = apu.render(1 + 40 * bits);
        uint32_t lfsr = 1, tap = short_mode ? 6 : 1;
        for (int k = 0; k < bits; ++k) {
            lfsr = (lfsr >> 1) | (((lfsr ^ (lfsr >> tap)) & 1) << 14);
            float want =
                nesapu_tnd_mix[kTriangleRest + ((lfsr & 1) ? 0 : 15 * 2 * NESAPU_TND_UNIT)];
            ASSERT_EQ(out.left[1 + 40 * k + 20], want)
                << (short_mode ? "short" : "long") << " bit " << k;
        }
    }
}

// The fastest periods shift several times a sample and still run the register bit for bit:
// at this clock a shift comes every sixteenth of a sample, so sample i (from 1 on) ends with
// shift 16i and plays the output as that shift left it.
TEST(NesApu, FastNoiseShiftsEveryBit) {
    for (bool short_mode : {false, true}) {
        Apu apu(32000 * 4 * 16, 32000);
        apu.reg(0x15, 0x08);
        apu.reg(0x0C, 0x3F);
        apu.reg(0x0E, short_mode ? 0x80 : 0x00);  // 4 cycles a shift
        apu.reg(0x0F, 0x08);
        const int samples = 2000;
        Stereo out = apu.render(samples);
        uint32_t lfsr = 1, tap = short_mode ? 6 : 1;
        auto shift = [&] { lfsr = (lfsr >> 1) | (((lfsr ^ (lfsr >> tap)) & 1) << 14); };
        shift();  // the first shift ends sample 0
        for (int i = 1; i < samples; ++i) {
            for (int k = 0; k < 16; ++k)
                shift();
            float want =
                nesapu_tnd_mix[kTriangleRest + ((lfsr & 1) ? 0 : 15 * 2 * NESAPU_TND_UNIT)];
            ASSERT_EQ(out.left[i], want) << (short_mode ? "short" : "long") << " sample " << i;
        }
        EXPECT_EQ(apu.chip.noise.lfsr, lfsr);
    }
}

// The lag near `guess` (within 0.5%) at which x best matches itself, refined between samples.
double repeatLag(const std::vector<float>& x, double guess, size_t window) {
    double mean = 0;
    for (size_t i = 0; i < window; ++i)
        mean += x[i];
    mean /= double(window);
    auto score = [&](long lag) {
        double s = 0;
        for (size_t i = 0; i < window; ++i)
            s += (x[i] - mean) * (x[i + size_t(lag)] - mean);
        return s;
    };
    long best = 0;
    double best_score = -1e300;
    for (long lag = long(guess * 0.995); lag <= long(guess * 1.005) + 1; ++lag) {
        double s = score(lag);
        if (s > best_score)
            best_score = s, best = lag;
    }
    double a = score(best - 1), b = best_score, c = score(best + 1);
    double denom = a - 2 * b + c;
    return best + (denom != 0 ? 0.5 * (a - c) / denom : 0.0);
}

// The short mode repeats after a few dozen shifts, so it has a pitch: the shift rate over the
// cycle's length, measured over 100 cycles. (At the fastest period a sample holds some 15
// shifts and plays the last, which leaves too little of the cycle's shape to measure this way;
// the bit-for-bit test above covers it.)
TEST(NesApu, ShortNoiseRepeatsAtItsCycleLength) {
    const int cycle = noiseCycle(6);
    const uint16_t periods[] = {4, 8, 16, 32, 64, 96};
    for (uint8_t index = 1; index < 6; ++index) {
        Apu apu;
        apu.reg(0x15, 0x08);
        apu.reg(0x0C, 0x3F);
        apu.reg(0x0E, static_cast<uint8_t>(0x80 | index));
        apu.reg(0x0F, 0x08);
        double period = double(periods[index]) * cycle * kRate / kNtsc;  // in samples
        std::vector<float> x = apu.render(uint32_t(period * 102 + 4000)).left;
        double measured = repeatLag(x, 100 * period, 2000) / 100;
        EXPECT_NEAR(measured / period, 1.0, 0.001) << "period index " << int(index);
    }
}

// DPCM: each bit moves the level 2 up (1) or down (0), least significant bit first, within
// 0 .. 127. The clock makes the slowest rate (428 cycles a bit) exactly 10 samples a bit (the
// level holds between bits), or exactly one (a bit at the end of every sample).
TEST(NesApu, DpcmPlaysTheDeltaSequenceOfItsBytes) {
    std::vector<uint8_t> rom(17, 0x00);
    rom[0] = 0xFF, rom[1] = 0x00, rom[2] = 0xAA, rom[3] = 0x0F;
    const int want[] = {66, 68, 70, 72, 74, 76, 78, 80,  // 0xFF
                        78, 76, 74, 72, 70, 68, 66, 64,  // 0x00
                        62, 64, 62, 64, 62, 64, 62, 64,  // 0xAA
                        66, 68, 70, 72, 70, 68, 66, 64,  // 0x0F
                        62, 60, 58, 56, 54, 52, 50, 48};
    for (int per_bit : {10, 1}) {
        Apu apu(428 * 32000 / per_bit, 32000);
        ASSERT_EQ(nesapu_map(&apu.chip, 0xC000, rom.data(), static_cast<uint32_t>(rom.size())), 0);
        apu.reg(0x10, 0x00);
        apu.reg(0x11, 64);
        apu.reg(0x12, 0x00);  // $C000
        apu.reg(0x13, 0x01);  // 17 bytes
        apu.reg(0x15, 0x10);
        Stereo out = apu.render(static_cast<uint32_t>(1 + per_bit * 17 * 8 + 50));
        // The first bit comes at the end of sample 0.
        auto level = [&](int bit) { return out.left[size_t(per_bit * bit + per_bit / 2)]; };
        for (int k = 0; k < int(std::size(want)); ++k)
            ASSERT_EQ(level(k), nesapu_tnd_mix[kTriangleRest + 4 * want[k]])
                << per_bit << " samples a bit, bit " << k;
        // The zeros go on down to 0 and stay there; the sample ends without a loop and holds.
        EXPECT_EQ(level(8 * 17 - 1), nesapu_tnd_mix[kTriangleRest]) << per_bit;
        EXPECT_EQ(out.left.back(), nesapu_tnd_mix[kTriangleRest]) << per_bit;
    }
}

// A one-byte sample of ones: without the loop flag it plays once (8 bits up), with it the
// level climbs to the top, stopping at 126 (it moves only while at most 125).
TEST(NesApu, DpcmLoopsWithTheLoopFlagAndStaysInRange) {
    for (bool loop : {false, true}) {
        const uint8_t rom[1] = {0xFF};
        Apu apu(428 * 3200, 32000);
        nesapu_map(&apu.chip, 0xFFC0, rom, 1);
        apu.reg(0x10, loop ? 0x40 : 0x00);
        apu.reg(0x11, 0);
        apu.reg(0x12, 0xFF);  // $FFC0
        apu.reg(0x13, 0x00);  // 1 byte
        apu.reg(0x15, 0x10);
        Stereo out = apu.render(10 * 100);
        int want = loop ? 126 : 16;
        EXPECT_EQ(out.left.back(), nesapu_tnd_mix[kTriangleRest + 4 * want]) << loop;
    }
}

// The DMC reads the tune's data where it lies: a change to the bytes after mapping is heard.
TEST(NesApu, DpcmReadsTheMappedBytesInPlace) {
    std::vector<uint8_t> rom(1, 0x00);
    Apu apu(428 * 3200, 32000);
    nesapu_map(&apu.chip, 0xC000, rom.data(), 1);
    rom[0] = 0xFF;
    apu.reg(0x11, 10);
    apu.reg(0x15, 0x10);
    EXPECT_EQ(apu.render(200).left.back(), nesapu_tnd_mix[kTriangleRest + 4 * 26]);
}

// A tune ripped from an NSF starts where the NSF player left the APU: the four channels on,
// which the rip does not record. Excitebike's tunes never write $4015: set to 5-step mode,
// they load each note's length from $4003/$4007/$400B/$400F and count it down, on pulses that
// decay on their envelopes, a triangle on its linear counter, and the noise. Each channel
// must sound; a write of $4015 still turns them off.
TEST(NesApu, ChannelsStartOnForTunesThatNeverWrite4015) {
    struct Case {
        const char* channel;
        std::vector<std::pair<uint8_t, uint8_t>> writes;
    };
    const Case cases[] = {
        {"pulse 1", {{0x00, 0x05}, {0x01, 0x8E}, {0x02, 0xAB}, {0x03, 0x09}}},
        {"pulse 2", {{0x04, 0x84}, {0x05, 0x7F}, {0x06, 0x52}, {0x07, 0x09}}},
        {"triangle", {{0x08, 0x30}, {0x0A, 0xAB}, {0x0B, 0x09}}},
        {"noise", {{0x0C, 0x00}, {0x0E, 0x02}, {0x0F, 0x08}}},
    };
    for (const Case& c : cases) {
        Apu apu;
        apu.reg(0x17, 0xC0);
        for (auto [reg, value] : c.writes)
            apu.reg(reg, value);
        std::vector<float> x = apu.render(kRate / 20).left;
        auto [low, high] = std::minmax_element(x.begin(), x.end());
        EXPECT_GT(*high - *low, 100) << c.channel << " plays from the tune's first writes";

        apu.reg(0x15, 0x00);
        for (auto [reg, value] : c.writes)
            apu.reg(reg, value);
        x = apu.render(kRate / 20).left;
        std::tie(low, high) = std::minmax_element(x.begin() + 1, x.end());
        EXPECT_EQ(*high, *low) << c.channel << " stays off once the tune turns it off";
    }
}

// In the 5-step mode a write to $4017 clocks the envelope at once; in the 4-step mode the
// first quarter frame comes 7457 cycles later.
TEST(NesApu, FiveStepModeWriteClocksAtOnce) {
    for (uint8_t mode : {0x00, 0x80}) {
        Apu apu;
        apu.reg(0x15, 0x01);
        apu.reg(0x00, 0xB0 & ~0x10);  // envelope, period 0
        apu.reg(0x01, 0x08);
        apu.reg(0x02, 0x20);
        apu.reg(0x03, 0x08);
        apu.reg(0x17, mode);
        EXPECT_EQ(peakAbs(apu.renderPulses(100)) > 0, mode == 0x80) << std::hex << int(mode);
    }
}

TEST(NesApu, MixerTablesFollowTheNesFormulas) {
    for (int n = 1; n < NESAPU_PULSE_STEPS; ++n) {
        double p = n / double(NESAPU_PULSE_UNIT);
        ASSERT_NEAR(nesapu_pulse_mix[n], CHIP_FULL_SCALE * 95.52 / (8128.0 / p + 100), 0.5) << n;
    }
    for (int n = 1; n < NESAPU_TND_STEPS; ++n) {
        double t = n / double(NESAPU_TND_UNIT);
        ASSERT_NEAR(nesapu_tnd_mix[n], CHIP_FULL_SCALE * 163.67 / (24329.0 / t + 100), 0.5) << n;
    }
    EXPECT_EQ(nesapu_pulse_mix[0], 0);
    EXPECT_EQ(nesapu_tnd_mix[0], 0);
}

}  // namespace
