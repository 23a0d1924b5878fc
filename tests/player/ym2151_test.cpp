// The software YM2151 against known answers: pitch by key code and fraction, the connections,
// feedback, envelope times by rate, the LFO's rates, waveforms and depths, noise, and stereo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include "ym2151.h"
}
#include "chip_render.h"

namespace {

const uint32_t kClock = 3579545;
const int kRate = 32000;
// A carrier at full level: its 14-bit peak at an eighth in the chip's mix.
const double kCarrierPeak = 8191 >> 3;

// Operators by name, as the register map orders them.
enum Op { M1 = YM2151_M1, M2 = YM2151_M2, C1 = YM2151_C1, C2 = YM2151_C2 };
const char* const kOpName[4] = {"M1", "M2", "C1", "C2"};
// Key-on bits (register 0x08 bits 3-6) are in the order M1, C1, M2, C2.
const uint8_t kKeyBit[4] = {0x08, 0x20, 0x10, 0x40};

struct Opm {
    ym2151 chip{};
    int rate;
    explicit Opm(int rate_ = kRate, uint32_t clock = kClock) : rate(rate_) {
        ym2151_ops.reset(&chip, clock, 0, static_cast<uint32_t>(rate));
    }
    void write(int reg, int v) {
        ym2151_ops.write(&chip, 0, static_cast<uint8_t>(reg), static_cast<uint8_t>(v));
    }
    void opReg(int base, int ch, int op, int v) { write(base + op * 8 + ch, v); }
    // Every operator of the channel at full level (TL 0), instant attack, no decay, unless the
    // mask leaves it silent (TL 127).
    void voice(int ch, int connection, unsigned audibleOps, int kc = 0x4A, int mul = 1) {
        write(0x20 + ch, 0xC0 | connection);
        write(0x28 + ch, kc);
        write(0x30 + ch, 0);
        for (int op = 0; op < 4; ++op) {
            opReg(0x40, ch, op, mul);
            opReg(0x60, ch, op, (audibleOps >> op) & 1 ? 0 : 127);
            opReg(0x80, ch, op, 31);
            opReg(0xA0, ch, op, 0);
            opReg(0xC0, ch, op, 0);
            opReg(0xE0, ch, op, 0x0F);
        }
    }
    void keyOn(int ch, unsigned ops = 15) {
        int v = ch;
        for (int op = 0; op < 4; ++op)
            if ((ops >> op) & 1)
                v |= kKeyBit[op];
        write(0x08, v);
    }
    Stereo render(int samples) {
        return renderChip(ym2151_ops, chip, static_cast<uint32_t>(samples), 500);
    }
};

// Peak of each window of `w` samples.
std::vector<double> windowPeaks(const std::vector<float>& x, size_t w) {
    std::vector<double> peaks;
    for (size_t at = 0; at + w <= x.size(); at += w) {
        double p = 0;
        for (size_t i = at; i < at + w; ++i)
            p = std::max(p, std::fabs(static_cast<double>(x[i])));
        peaks.push_back(p);
    }
    return peaks;
}

// Equal-tempered frequency of MIDI note `midi` plus `cents`, A4 = 440 Hz.
double noteHz(int midi, double cents = 0) {
    return 440.0 * std::pow(2.0, (midi - 69 + cents / 100.0) / 12.0);
}

// The note codes' notes in the application manual: C# D D# . E F F# . G G# A . A# B C.
const int kCodeSemitone[16] = {1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11, 12, 13};

struct PitchCase {
    int kc, kf, mul, dt2, rate;
    uint32_t clock;
    double cents;  // what DT2 adds
};

TEST(Ym2151, SineOperatorPlaysKeyCodeAndFraction) {
    const PitchCase cases[] = {
        {0x4A, 0, 1, 0, kRate, kClock, 0},    // A4, 440 Hz
        {0x00, 0, 1, 0, kRate, kClock, 0},    // C#0, the lowest note
        {0x10, 0, 1, 0, kRate, kClock, 0},    // C#1
        {0x2E, 32, 1, 0, kRate, kClock, 0},   // C3 and half a semitone
        {0x35, 63, 1, 0, kRate, kClock, 0},   // F3 and 63/64
        {0x43, 0, 1, 0, kRate, kClock, 0},    // a gap in the codes plays as E4
        {0x59, 16, 1, 0, kRate, kClock, 0},   // G#5
        {0x6D, 0, 1, 0, kRate, kClock, 0},    // B6
        {0x7E, 0, 1, 0, kRate, kClock, 0},    // C8, the highest
        {0x4A, 0, 0, 0, kRate, kClock, 0},    // multiple 0 halves
        {0x4A, 0, 3, 0, kRate, kClock, 0},    // multiple 3
        {0x3A, 0, 15, 0, kRate, kClock, 0},   // multiple 15
        {0x4A, 0, 1, 1, kRate, kClock, 600},  // DT2 1: +600 cents
        {0x4A, 0, 1, 2, kRate, kClock, 781},  // DT2 2: +781 cents
        {0x4A, 0, 1, 3, kRate, kClock, 950},  // DT2 3: +950 cents
        {0x4A, 0, 1, 0, 8000, kClock, 0},     // at the lowest output rate
        {0x2A, 0, 1, 0, 18157, kClock, 0},    // at the player's rate
        {0x4A, 0, 1, 0, kRate, 4000000, 0},   // at a 4 MHz clock everything rises
    };
    for (const PitchCase& c : cases) {
        Opm opm(c.rate, c.clock);
        opm.voice(0, 7, 1u << C2, c.kc, c.mul);
        opm.write(0x30, c.kf << 2);
        opm.opReg(0xC0, 0, C2, c.dt2 << 6);
        opm.keyOn(0, 1u << C2);
        Stereo out = opm.render(c.rate * 2);
        int octave = (c.kc >> 4) & 7;
        int midi = 12 * (octave + 1) + kCodeSemitone[c.kc & 15];
        double want =
            noteHz(midi, c.kf * 100.0 / 64 + c.cents) * (c.mul ? c.mul : 0.5) * c.clock / kClock;
        EXPECT_NEAR(risingFrequency(out.left, c.rate) / want, 1.0, 0.005)
            << std::hex << "kc " << c.kc << std::dec << " kf " << c.kf << " mul " << c.mul
            << " dt2 " << c.dt2 << " rate " << c.rate;
    }
}

// DT1 moves the pitch by a few steps of the chip's phase (clock / 2^26 Hz each), more at high
// key codes, up for 1-3 and down for 5-7.
TEST(Ym2151, Detune1ShiftsByTheManualsSteps) {
    struct Case {
        int kc, dt1, steps;
    };
    const Case cases[] = {{0x7E, 3, 22}, {0x7E, 7, -22}, {0x7E, 1, 8}, {0x4A, 2, 6}, {0x4A, 6, -6}};
    for (const Case& c : cases) {
        Opm opm;
        opm.voice(0, 7, 1u << C2, c.kc);
        opm.opReg(0x40, 0, C2, (c.dt1 << 4) | 1);
        opm.keyOn(0, 1u << C2);
        Opm plain;
        plain.voice(0, 7, 1u << C2, c.kc);
        plain.keyOn(0, 1u << C2);
        double shift = risingFrequency(opm.render(kRate * 4).left, kRate) -
                       risingFrequency(plain.render(kRate * 4).left, kRate);
        double want = c.steps * (kClock / 64.0) / (1 << 20);
        EXPECT_NEAR(shift, want, 0.25 * std::fabs(want) + 0.05)
            << "kc " << c.kc << " dt1 " << c.dt1;
    }
}

// Which operators modulate which, and which reach the output, in each connection.
struct Connection {
    unsigned carriers;                     // bits by Op
    std::vector<std::pair<Op, Op>> edges;  // modulator, modulated
};
const Connection kConnections[8] = {
    {1u << C2, {{M1, C1}, {C1, M2}, {M2, C2}}},
    {1u << C2, {{M1, M2}, {C1, M2}, {M2, C2}}},
    {1u << C2, {{M1, C2}, {C1, M2}, {M2, C2}}},
    {1u << C2, {{M1, C1}, {C1, C2}, {M2, C2}}},
    {(1u << C1) | (1u << C2), {{M1, C1}, {M2, C2}}},
    {(1u << C1) | (1u << M2) | (1u << C2), {{M1, C1}, {M1, M2}, {M1, C2}}},
    {(1u << C1) | (1u << M2) | (1u << C2), {{M1, C1}}},
    {15u, {}},
};

Stereo renderConnection(int connection, unsigned audible) {
    Opm opm;
    // Distinct multiples, so that modulation shows in the waveform.
    opm.voice(0, connection, audible, 0x3A);
    const int mul[4] = {3, 2, 1, 5};
    for (int op = 0; op < 4; ++op)
        opm.opReg(0x40, 0, op, mul[op]);
    opm.keyOn(0);
    return opm.render(2000);
}

TEST(Ym2151, CarriersAreTheOperatorsHeardAlone) {
    for (int con = 0; con < 8; ++con)
        for (int op = 0; op < 4; ++op)
            EXPECT_EQ(peakAbs(renderConnection(con, 1u << op).left) > 0,
                      ((kConnections[con].carriers >> op) & 1) != 0)
                << "connection " << con << " " << kOpName[op];
}

// Each connection against a plain floating-point model of its diagram: an operator is
// 8191 sin(2 pi (phase + modulation)), a modulator moves the phase by its output / 2048 of a
// cycle, M1's feedback by the sum of its last two outputs * 2^FL / 2^20, and the carriers reach
// the mix at an eighth.
TEST(Ym2151, EachConnectionModulatesAsItsDiagram) {
    const int mul[4] = {3, 2, 1, 5};
    const int tl[4] = {20, 28, 24, 0};  // modulators at about pi of modulation
    for (int con = 0; con < 8; ++con) {
        const Connection& k = kConnections[con];
        // Carriers at full level, but M1 always modulates its own phase as gently.
        auto level = [&](int op) { return op != M1 && ((k.carriers >> op) & 1) ? 0 : tl[op]; };
        for (int fl : {0, 3, 6}) {
            Opm opm;
            opm.voice(0, con, 15, 0x3A);
            opm.write(0x20, 0xC0 | (fl << 3) | con);
            for (int op = 0; op < 4; ++op) {
                opm.opReg(0x40, 0, op, mul[op]);
                opm.opReg(0x60, 0, op, level(op));
            }
            opm.keyOn(0);
            const int n = 3000;
            Stereo out = opm.render(n);
            double gain[4], inc[4];
            for (int op = 0; op < 4; ++op) {
                int att = level(op) * 8;
                gain[op] = 8191 * std::pow(2.0, -att / 64.0);
                inc[op] = opm.chip.ch[0].op[op].inc / 4294967296.0;
            }
            double f0 = 0, f1 = 0, err = 0, energy = 0;
            const Op order[4] = {M1, C1, M2, C2};
            for (int i = 0; i < n; ++i) {
                double o[4] = {0, 0, 0, 0}, want = 0;
                for (Op op : order) {
                    double m = 0;
                    if (op == M1 && fl)
                        m = (f0 + f1) * std::pow(2.0, fl) / (1 << 20);
                    for (auto [from, to] : k.edges)
                        if (to == op)
                            m += o[from] / 2048;
                    o[op] = gain[op] * std::sin(2 * M_PI * (inc[op] * i + m));
                    if ((k.carriers >> op) & 1)
                        want += o[op] / 8;
                }
                f0 = f1;
                f1 = o[M1];
                err += (out.left[i] - want) * (out.left[i] - want);
                energy += want * want;
            }
            EXPECT_LT(std::sqrt(err / energy), 0.05) << "connection " << con << " FL " << fl;
        }
    }
}

// Envelope times by effective rate (2 * rate register + key scaling; 4 * RR + 2 for release)
// from the envelope counter at 3,579,545 Hz: one tick every 192 clocks, an update every
// 2^(11 - rate / 4) ticks. Decay: milliseconds to fall 36 dB; attack: to rise from silence to
// within 0.85 dB of full level.
struct EnvelopeCase {
    const char* what;
    int reg, rate, ks, kc;  // the operator register that sets the rate, and its value
    double ms;
};

TEST(Ym2151, EnvelopeTimesFollowTheRateTables) {
    const EnvelopeCase cases[] = {
        {"D1R 10", 0xA0, 10, 0, 0x1A, 2632.99},      // rate 20
        {"D1R 14", 0xA0, 14, 0, 0x1A, 658.25},       // rate 28
        {"D1R 18", 0xA0, 18, 0, 0x1A, 164.56},       // rate 36
        {"D1R 22", 0xA0, 22, 0, 0x1A, 41.14},        // rate 44
        {"D1R 26", 0xA0, 26, 0, 0x1A, 10.30},        // rate 52
        {"D1R 10 KS 3", 0xA0, 10, 3, 0x2A, 438.55},  // rate 20 + key code 10
        {"D2R 18", 0xC0, 18, 0, 0x1A, 164.56},       // the second decay, after D1L 0
        {"RR 10", 0xE0, 10, 0, 0x1A, 54.82},         // rate 42
        {"AR 10", 0x80, 10, 0, 0x1A, 435.97},        // rate 20
        {"AR 14", 0x80, 14, 0, 0x1A, 108.99},        // rate 28
        {"AR 18", 0x80, 18, 0, 0x1A, 27.25},         // rate 36
        {"AR 10 KS 2", 0x80, 10, 2, 0x50, 72.95},    // rate 20 + (key code 20 >> 1)
    };
    for (const EnvelopeCase& c : cases) {
        Opm opm;
        opm.voice(0, 7, 1u << C2, c.kc, c.kc < 0x40 ? 15 : 1);  // many cycles a millisecond
        opm.opReg(0x80, 0, C2, (c.ks << 6) | (c.reg == 0x80 ? c.rate : 31));
        if (c.reg == 0xA0) {
            opm.opReg(0xA0, 0, C2, c.rate);
            opm.opReg(0xE0, 0, C2, 0xF0);  // D1L 93 dB: the first decay runs all the way
        } else if (c.reg == 0xC0) {
            opm.opReg(0xC0, 0, C2, c.rate);
            opm.opReg(0xE0, 0, C2, 0x00);
        } else if (c.reg == 0xE0) {
            opm.opReg(0xE0, 0, C2, c.rate);
        }
        opm.keyOn(0, 1u << C2);
        if (c.reg == 0xE0) {
            opm.render(kRate / 10);
            opm.write(0x08, 0);
        }
        int samples = static_cast<int>(c.ms * 1.5 * kRate / 1000) + kRate / 10;
        std::vector<double> peaks = windowPeaks(opm.render(samples).left, kRate / 1000);
        double full = kCarrierPeak;
        size_t at = 0;
        if (c.reg == 0x80)
            while (at < peaks.size() && peaks[at] < full * 0.9)
                ++at;
        else
            while (at < peaks.size() && peaks[at] > full / 64)
                ++at;
        double ms = static_cast<double>(at) + 0.5;
        EXPECT_NEAR(ms / c.ms, 1.0, 0.1) << c.what;
    }
}

struct LfoRun {
    std::vector<double> peaks;  // per millisecond
};

// A 1,600 Hz carrier under the LFO's amplitude modulation at full depth.
LfoRun renderTremolo(int lfrq, int wave, int ams, int ms) {
    Opm opm;
    opm.voice(0, 7, 1u << C2, 0x4A);
    opm.opReg(0x40, 0, C2, 4);
    opm.opReg(0xA0, 0, C2, 0x80);  // AMS-EN
    opm.write(0x38, ams);
    opm.write(0x18, lfrq);
    opm.write(0x19, 0x7F);  // AMD
    opm.write(0x1B, wave);
    opm.keyOn(0, 1u << C2);
    return {windowPeaks(opm.render(kRate * ms / 1000).left, kRate / 1000)};
}

// LFO frequency: (16 + LFRQ's low nibble) << its high nibble steps of 2^-30 a cycle per 64 clocks,
// from 0.0008 Hz to 52.9 Hz at 3,579,545 Hz.
TEST(Ym2151, LfoRunsAtItsRate) {
    for (int lfrq : {0xC0, 0xD8, 0xE4, 0xF0, 0xFF}) {
        double hz = kClock / 64.0 * ((16 + (lfrq & 15)) << (lfrq >> 4)) / (1 << 30);
        int ms = 2000;
        LfoRun run = renderTremolo(lfrq, 0, 3, ms);
        // The saw's amplitude drops from full to nothing once a cycle.
        std::vector<double> drops;
        for (size_t i = 1; i < run.peaks.size(); ++i)
            if (run.peaks[i - 1] > 500 && run.peaks[i] < 100)
                drops.push_back(static_cast<double>(i));
        ASSERT_GE(drops.size(), 3u) << std::hex << lfrq;
        double period = (drops.back() - drops.front()) / static_cast<double>(drops.size() - 1);
        EXPECT_NEAR(1000.0 / period / hz, 1.0, 0.02) << std::hex << lfrq;
    }
}

// The four waveforms' shapes through the amplitude: at AMS 1 the LFO's place x (0-255) takes
// off am(x) * 127 / 128 steps of 0.094 dB.
TEST(Ym2151, LfoWaveformsHaveTheirShapes) {
    auto saw = [](int x) { return 255 - x; };
    auto square = [](int x) { return x < 128 ? 255 : 0; };
    auto triangle = [](int x) { return x < 128 ? 254 - 2 * x : 2 * x - 256; };
    const std::function<int(int)> shapes[3] = {saw, square, triangle};
    const int lfrq = 0xC0;  // 3.41 Hz: 293 ms a cycle
    double cycleMs = 1000.0 / (kClock / 64.0 * (16 << 12) / (1 << 30));
    for (int wave = 0; wave < 3; ++wave) {
        LfoRun run = renderTremolo(lfrq, wave, 1, 300);
        for (int x = 8; x < 256; x += 16) {
            size_t at = static_cast<size_t>(cycleMs * x / 256);
            double db = 20 * std::log10(run.peaks[at] / (kCarrierPeak));
            double want = -(shapes[wave](x) * 127 / 128) * 96.0 / 1024;
            EXPECT_NEAR(db, want, 1.0) << "waveform " << wave << " place " << x;
        }
    }
    // Noise: the amplitude jumps about, a new level at each of the LFO's places.
    LfoRun run = renderTremolo(0xE0, 3, 1, 300);
    std::set<int> levels;
    for (double p : run.peaks)
        levels.insert(static_cast<int>(p / 8));
    EXPECT_GT(levels.size(), 20u);
}

// Vibrato: a square LFO at full PM depth and PMS 5 moves the pitch +-100 cents.
TEST(Ym2151, LfoVibratoMovesThePitchByPms) {
    struct Case {
        int pms;
        double cents;
    };
    for (Case c : {Case{5, 100}, Case{4, 50}, Case{6, 400}}) {
        Opm opm;
        opm.voice(0, 7, 1u << C2, 0x4A);
        opm.write(0x38, c.pms << 4);
        opm.write(0x18, 0xA0);  // 0.85 Hz: 585 ms a half cycle
        opm.write(0x19, 0xFF);  // PMD 127
        opm.write(0x1B, 1);
        opm.keyOn(0, 1u << C2);
        Stereo out = opm.render(kRate * 6 / 5);
        auto part = [&](double from, double to) {
            return std::vector<float>(out.left.begin() + static_cast<long>(from * kRate),
                                      out.left.begin() + static_cast<long>(to * kRate));
        };
        double up = risingFrequency(part(0.1, 0.5), kRate);
        double down = risingFrequency(part(0.7, 1.1), kRate);
        EXPECT_NEAR(1200 * std::log2(up / 440), c.cents, c.cents * 0.05) << "PMS " << c.pms;
        EXPECT_NEAR(1200 * std::log2(down / 440), -c.cents, c.cents * 0.05) << "PMS " << c.pms;
    }
}

// Noise on channel 8's last operator: a new random level clock / (32 * (32 - NFRQ)) times a
// second, so the sign changes half as often.
TEST(Ym2151, NoiseChangesAtItsFrequency) {
    for (int nfrq : {0, 10, 20}) {
        Opm opm;
        opm.voice(7, 7, 1u << C2, 0x4A);
        opm.write(0x0F, 0x80 | nfrq);
        opm.keyOn(7, 1u << C2);
        Stereo out = opm.render(kRate);
        int changes = 0;
        for (size_t i = 1; i < out.left.size(); ++i)
            changes += (out.left[i] > 0) != (out.left[i - 1] > 0);
        double want = kClock / (32.0 * (32 - nfrq)) / 2;
        EXPECT_NEAR(changes / want, 1.0, 0.05) << "NFRQ " << nfrq;
        // Its level follows the attenuation linearly: full level is 2046 before the mix.
        EXPECT_NEAR(peakAbs(out.left), 2046 >> 3, 1);
    }
    // Without NE the same operator plays its sine.
    Opm opm;
    opm.voice(7, 7, 1u << C2, 0x4A);
    opm.write(0x0F, 0x1F);
    opm.keyOn(7, 1u << C2);
    EXPECT_NEAR(risingFrequency(opm.render(kRate).left, kRate), 440, 2.2);
}

TEST(Ym2151, RlBitsPickTheSides) {
    struct Case {
        int rl;
        bool left, right;
    };
    for (Case c : {Case{0x40, true, false}, Case{0x80, false, true}, Case{0xC0, true, true},
                   Case{0x00, false, false}}) {
        Opm opm;
        opm.voice(0, 7, 1u << C2);
        opm.write(0x20, c.rl | 7);
        opm.keyOn(0);
        Stereo out = opm.render(1000);
        EXPECT_EQ(peakAbs(out.left) > 0, c.left) << std::hex << c.rl;
        EXPECT_EQ(peakAbs(out.right) > 0, c.right) << std::hex << c.rl;
    }
}

// Eight channels of four carriers at full level saturate at the chip's full scale on their
// side, and the other side stays silent.
TEST(Ym2151, FullChipSaturatesOnItsSideOnly) {
    Opm opm;
    for (int ch = 0; ch < 8; ++ch) {
        opm.voice(ch, 7, 15, 0x4A);
        opm.write(0x20 + ch, 0x47);
        opm.keyOn(ch);
    }
    Stereo out = opm.render(2000);
    EXPECT_EQ(peakAbs(out.left), CHIP_FULL_SCALE);
    EXPECT_EQ(peakAbs(out.right), 0);
}

// Key off starts the release from where the envelope stands; a key on restarts the attack.
TEST(Ym2151, KeyOffReleasesAndKeyOnRestarts) {
    Opm opm;
    opm.voice(0, 7, 1u << C2);
    opm.opReg(0xE0, 0, C2, 0x0F);  // RR 15: gone within a few ms
    opm.keyOn(0, 1u << C2);
    EXPECT_GT(peakAbs(opm.render(1000).left), 1000);
    opm.write(0x08, 0);
    Stereo released = opm.render(kRate / 10);
    EXPECT_EQ(peakAbs(released.left, released.left.size() / 2), 0);
    opm.keyOn(0, 1u << C2);
    EXPECT_GT(peakAbs(opm.render(1000).left), 1000);
}

// A key on between two block edges starts its attack at the write, as one on an edge does:
// the note is heard as soon after the write wherever the write falls in the block (the gains
// move at block edges, so how fast it then grows follows the blocks).
TEST(Ym2151, AttackStartsAtTheKeyOnWhereverItFallsInABlock) {
    std::vector<size_t> delays;
    for (int offset : {0, 5, 17, 31}) {
        Opm opm(18157);
        opm.voice(0, 7, 1u << C2);
        opm.opReg(0x80, 0, C2, 22);  // AR 22: some 10 ms to full level
        opm.render(4 * YM2151_BLOCK + offset);
        opm.keyOn(0, 1u << C2);
        std::vector<float> x = opm.render(2000).left;
        size_t loud = 0;
        while (loud < x.size() && std::fabs(x[loud]) < 2)
            ++loud;
        delays.push_back(loud);
    }
    auto [first, last] = std::minmax_element(delays.begin(), delays.end());
    EXPECT_LT(*first, 2000u);
    EXPECT_LE(*last - *first, 2u) << "samples from the key on to the first sound: " << delays[0]
                                  << ", " << delays[1] << ", " << delays[2] << ", " << delays[3];
}

// A note keyed on and off at once, as a tune may strike a drum: at the fastest attack it starts
// at full level and is heard releasing from there.
TEST(Ym2151, KeyOnAndOffAtOnceReleaseFromFullLevel) {
    Opm opm;
    opm.voice(0, 7, 1u << C2);
    opm.opReg(0xE0, 0, C2, 0x04);  // RR 4: about 0.9 s to fall 36 dB
    opm.keyOn(0, 1u << C2);
    opm.write(0x08, 0);
    EXPECT_GT(peakAbs(opm.render(1000).left), kCarrierPeak * 0.9);
}

}  // namespace
