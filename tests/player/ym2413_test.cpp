// The software YM2413: pitches, instruments, envelope times against the chip's rate tables,
// the LFOs, rhythm mode and the VRC7's own set. Known answers from the chip's application
// manual: a tone is F-number * 2^block * (clock / 72) / 2^19 Hz times the multiplier.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include "ym2413.h"
}
#include "chip_render.h"

namespace {

const uint32_t kClock = 3579545;
const int kRate = 18157;
const double kChipRate = kClock / 72.0;

struct Opll {
    ym2413 chip{};
    int rate;
    explicit Opll(int rate_ = kRate, uint32_t flags = 0) : rate(rate_) {
        ym2413_ops.reset(&chip, kClock, flags, static_cast<uint32_t>(rate));
    }
    void write(uint8_t reg, uint8_t v) { ym2413_ops.write(&chip, 0, reg, v); }
    // Loads registers 0x00-0x07 with the user instrument.
    void user(std::initializer_list<uint8_t> regs) {
        uint8_t r = 0;
        for (uint8_t v : regs)
            write(r++, v);
    }
    // Instrument and volume, then the note with the key down.
    void note(int ch, uint8_t instrument, uint8_t volume, unsigned fnum, unsigned block,
              bool sus = false) {
        write(static_cast<uint8_t>(0x30 + ch), static_cast<uint8_t>(instrument << 4 | volume));
        write(static_cast<uint8_t>(0x10 + ch), fnum & 0xFF);
        write(static_cast<uint8_t>(0x20 + ch),
              static_cast<uint8_t>((sus ? 0x20 : 0) | 0x10 | block << 1 | fnum >> 8));
    }
    void keyOff(int ch, unsigned fnum, unsigned block, bool sus = false) {
        write(static_cast<uint8_t>(0x20 + ch),
              static_cast<uint8_t>((sus ? 0x20 : 0) | block << 1 | fnum >> 8));
    }
    std::vector<float> render(double seconds) {
        return renderChip(ym2413_ops, chip, static_cast<uint32_t>(seconds * rate)).left;
    }
};

// A carrier alone: the modulator never attacks (AR 0), the carrier attacks at once and holds.
// `car` is register 1 (AM/VIB/EG/KSR/MUL), `ar_dr` and `sl_rr` the carrier's rates.
void pureCarrier(Opll& o, uint8_t car = 0x21, uint8_t ar_dr = 0xF0, uint8_t sl_rr = 0x00,
                 uint8_t wave_fb = 0x00) {
    o.user({0x01, car, 0x3F, wave_fb, ar_dr, ar_dr, sl_rr, sl_rr});
    o.write(0x04, 0x00);  // modulator AR 0: silent
}

double toneHz(unsigned fnum, unsigned block, double mul) {
    return fnum * std::pow(2.0, block) * kChipRate / (1 << 19) * mul;
}

// Amplitude of `x` at `hz` (Goertzel), over whole samples from `from`.
double amplitudeAt(const std::vector<float>& x, double hz, int rate, size_t from = 0) {
    double w = 2 * M_PI * hz / rate, s1 = 0, s2 = 0, c = 2 * std::cos(w);
    for (size_t i = from; i < x.size(); ++i) {
        double s = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
    return 2 * std::sqrt(re * re + im * im) / static_cast<double>(x.size() - from);
}

// The loudest sample of each window of `w` samples.
std::vector<float> peaks(const std::vector<float>& x, size_t w) {
    std::vector<float> out;
    for (size_t i = 0; i + w <= x.size(); i += w) {
        float p = 0;
        for (size_t j = i; j < i + w; ++j)
            p = std::max(p, std::fabs(x[j]));
        out.push_back(p);
    }
    return out;
}

TEST(Ym2413, ToneFrequencyFollowsFnumBlockAndMultiple) {
    struct Case {
        unsigned fnum, block, mul;
        int rate;
    };
    // MUL 0 plays half, MUL 11 ten, MUL 14 fifteen times the base.
    const double mul_of[16] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};
    for (Case c : {Case{172, 4, 1, kRate}, Case{288, 4, 1, kRate}, Case{511, 2, 1, kRate},
                   Case{100, 7, 1, kRate}, Case{345, 0, 2, kRate}, Case{288, 3, 0, kRate},
                   Case{181, 3, 11, kRate}, Case{240, 1, 14, kRate}, Case{288, 4, 1, 8000},
                   Case{288, 5, 3, 32000}, Case{400, 6, 1, 13618}}) {
        Opll o(c.rate);
        pureCarrier(o, static_cast<uint8_t>(0x20 | c.mul));
        o.note(0, 0, 0, c.fnum, c.block);
        double want = toneHz(c.fnum, c.block, mul_of[c.mul]);
        ASSERT_LT(want, c.rate / 2.0);
        EXPECT_NEAR(risingFrequency(o.render(1.0), c.rate) / want, 1.0, 0.005)
            << "fnum " << c.fnum << " block " << c.block << " mul " << c.mul << " rate " << c.rate;
    }
}

// Frequency modulation puts partials at the carrier's frequency plus and minus multiples of
// the modulator's: with MUL 1 on the modulator and 3 on the carrier, at 3f +- f = 2f and 4f,
// and none between the harmonics. Without a modulator the carrier plays 3f alone.
TEST(Ym2413, MultiplesPlaceTheModulatedPartials) {
    const unsigned fnum = 256, block = 3;
    const double f = toneHz(fnum, block, 1);
    for (bool modulated : {false, true}) {
        Opll o;
        // Unmodulated, the modulator never attacks (AR 0).
        o.user(
            {0x21, 0x23, 0x10, 0x00, modulated ? uint8_t(0xF0) : uint8_t(0x00), 0xF0, 0x00, 0x00});
        o.note(0, 0, 0, fnum, block);
        std::vector<float> x = o.render(0.5);
        double main = amplitudeAt(x, 3 * f, kRate, 1000);
        double side =
            std::max(amplitudeAt(x, 2 * f, kRate, 1000), amplitudeAt(x, 4 * f, kRate, 1000));
        double between = amplitudeAt(x, 2.5 * f, kRate, 1000);
        EXPECT_GT(std::max(main, side), 50) << modulated;
        EXPECT_LT(between, std::max(main, side) * 0.02) << modulated;
        if (modulated)
            EXPECT_GT(side, main * 0.2);
        else
            EXPECT_LT(side, main * 0.01);
    }
}

// Feedback (register 3, bits 0-2) feeds the modulator its own last outputs: its wave grows
// upper harmonics, and the carrier it bends carries them up.
TEST(Ym2413, FeedbackBrightensTheModulatedTone) {
    const unsigned fnum = 256, block = 3;
    const double f = toneHz(fnum, block, 1);
    double upper[2];
    for (uint8_t fb : {0, 7}) {
        Opll o;
        o.user({0x21, 0x21, 0x20, fb, 0xF0, 0xF0, 0x00, 0x00});
        o.note(0, 0, 0, fnum, block);
        std::vector<float> x = o.render(0.5);
        double high = 0;
        for (int k = 4; k <= 8; ++k)
            high += amplitudeAt(x, k * f, kRate, 1000);
        upper[fb == 7] = high / amplitudeAt(x, f, kRate, 1000);
    }
    EXPECT_GT(upper[1], upper[0] * 1.8) << "harmonics 4-8 over the fundamental: " << upper[0]
                                        << " without, " << upper[1] << " with feedback";
}

// DC (register 3 bit 4) keeps only the positive half of the carrier's sine: nothing below
// zero, and even harmonics that a full sine lacks. Feedback on the modulator alone (DM, FB)
// leaves the carrier's own wave as it is when the modulator is silent.
TEST(Ym2413, HalfSineRectifiesTheCarrier) {
    const unsigned fnum = 256, block = 4;
    const double f = toneHz(fnum, block, 1);
    for (bool half : {false, true}) {
        Opll o;
        pureCarrier(o, 0x21, 0xF0, 0x00, half ? 0x10 : 0x00);
        o.note(0, 0, 0, fnum, block);
        std::vector<float> x = o.render(0.5);
        double fundamental = amplitudeAt(x, f, kRate, 500);
        double second = amplitudeAt(x, 2 * f, kRate, 500);
        float lowest = *std::min_element(x.begin() + 500, x.end());
        if (half) {
            EXPECT_GE(lowest, 0);
            EXPECT_GT(second, fundamental * 0.3);
        } else {
            EXPECT_LT(lowest, -fundamental * 0.9);
            EXPECT_LT(second, fundamental * 0.01);
        }
    }
}

// The built-in instruments: the piano's carrier is percussive (it fades with the key held),
// the violin's and the organ's hold their level; every instrument 1-15 sounds.
TEST(Ym2413, BuiltInInstrumentsSoundAndPercussiveOnesFade) {
    struct Case {
        uint8_t instrument;
        bool percussive;
    };
    for (Case c : {Case{1, false}, Case{3, true}, Case{8, false}, Case{11, true}}) {
        Opll o;
        o.note(0, c.instrument, 0, 288, 4);
        std::vector<float> x = o.render(3.0);
        double early = peakAbs(std::vector<float>(x.begin() + kRate / 4, x.begin() + kRate / 2));
        double late = peakAbs(std::vector<float>(x.end() - kRate / 4, x.end()));
        EXPECT_GT(early, 100) << int(c.instrument);
        if (c.percussive)
            EXPECT_LT(late, early * 0.25) << int(c.instrument);
        else
            EXPECT_GT(late, early * 0.7) << int(c.instrument);
    }
    for (uint8_t i = 1; i < 16; ++i) {
        Opll o;
        o.note(0, i, 0, 288, 4);
        EXPECT_GT(peakAbs(o.render(0.3)), 50) << int(i);
    }
}

// Attack times 0-100% and decay times against the rate tables of the application manual
// (attack rate 1: 1730.15 ms, decay rate 1: 20926.6 ms for the envelope's 48 dB, both halving
// with each step of the register). Block 1 with F-number bit 8 keeps the key scale at 0; KSR
// with it adds 3 to the rate, the tables' "+3" column (attack 84/12 of the "+0" time over 21/4,
// decay 4/7 of it). Timed by the carrier's envelope, read every 8 samples.
TEST(Ym2413, EnvelopeTimesMatchTheRateTables) {
    struct Case {
        bool attack;
        uint8_t rate;
        bool ksr;
        double table_ms;
    };
    for (Case c :
         {Case{true, 4, false, 216.27}, Case{true, 5, false, 108.13}, Case{true, 6, false, 54.07},
          Case{true, 8, false, 13.52}, Case{true, 2, true, 494.33}, Case{false, 3, false, 5231.64},
          Case{false, 5, false, 1307.91}, Case{false, 8, false, 163.49},
          Case{false, 11, false, 20.44}, Case{false, 4, true, 2615.82 * 4 / 7}}) {
        // Envelopes move a block at a time: at a high output rate the blocks are short
        // beside the fastest of these times.
        const int rate = 48000;
        Opll o(rate);
        uint8_t car = c.ksr ? 0x3E : 0x2E;  // MUL 15 for a tone the ear would hear
        if (c.attack)
            pureCarrier(o, car, static_cast<uint8_t>(c.rate << 4), 0x00);
        else
            pureCarrier(o, car, static_cast<uint8_t>(0xF0 | c.rate), 0xF0);
        o.note(0, 0, 0, 0x1FF, 1);
        const ym2413_op& car_op = o.chip.ch[0].op[1];
        std::vector<chip_frame> buf(YM2413_BLOCK);
        const double block = double(YM2413_BLOCK) / rate;
        double want = c.table_ms / 1000, seconds = 0;
        // The decay is timed to 45 dB (sustain level 15), 120 of the 127 steps.
        if (!c.attack)
            want *= 120.0 / 127;
        // A block plays the envelope as it stands at its end: the stage ended within the
        // block whose start shows it ended, half a block from its start on average.
        for (; seconds < want * 2; seconds += block) {
            ym2413_ops.render(&o.chip, buf.data(), YM2413_BLOCK);
            if (c.attack ? car_op.state != YM2413_ATTACK : car_op.state != YM2413_DECAY) {
                seconds += block / 2;
                break;
            }
        }
        EXPECT_NEAR(seconds / want, 1.0, 0.1)
            << (c.attack ? "attack " : "decay ") << int(c.rate) << " ksr " << c.ksr;
    }
}

// A key on between two block edges starts its attack at the write, as one on an edge does:
// the note is heard as soon after the write wherever the write falls in the block (the gains
// move at block edges, so how fast it then grows follows the blocks).
TEST(Ym2413, AttackStartsAtTheKeyOnWhereverItFallsInABlock) {
    std::vector<size_t> delays;
    for (uint32_t offset : {0u, 9u, 33u, 63u}) {
        Opll o;
        pureCarrier(o, 0x21, 0x80, 0x00);  // AR 8: some 14 ms to full level
        renderChip(ym2413_ops, o.chip, 2 * YM2413_BLOCK + offset);
        o.note(0, 0, 0, 256, 5);
        std::vector<float> x = renderChip(ym2413_ops, o.chip, 2000).left;
        size_t loud = 0;
        while (loud < x.size() && std::fabs(x[loud]) < 16)
            ++loud;
        delays.push_back(loud);
    }
    auto [first, last] = std::minmax_element(delays.begin(), delays.end());
    EXPECT_LT(*first, 2000u);
    EXPECT_LE(*last - *first, 2u) << "samples from the key on to the first sound: " << delays[0]
                                  << ", " << delays[1] << ", " << delays[2] << ", " << delays[3];
}

// After the key goes up the note fades at its release rate; the sustain bit makes a slower
// release (rate 5) of its own.
TEST(Ym2413, KeyOffReleasesAndSustainSlowsIt) {
    for (bool sus : {false, true}) {
        Opll o;
        pureCarrier(o, 0x21, 0xF0, 0x0F);  // release rate 15: about 1.3 ms
        o.note(0, 0, 0, 256, 5, sus);
        o.render(0.1);
        o.keyOff(0, 256, 5, sus);
        std::vector<float> x = o.render(0.2);
        double after = peakAbs(std::vector<float>(x.begin() + kRate / 50, x.begin() + kRate / 25));
        if (sus)
            EXPECT_GT(after, 300);  // rate 5 needs about 1.3 s for the 48 dB
        else
            EXPECT_EQ(after, 0);
    }
}

// Tremolo (AM) swings the level by 4.8 dB at 3.7 Hz; vibrato (VIB) the pitch at 6.1 Hz (a
// period of 8192 chip samples).
TEST(Ym2413, TremoloAndVibratoRates) {
    const unsigned fnum = 256, block = 6;
    {
        Opll o;
        pureCarrier(o, 0xA1);
        o.note(0, 0, 0, fnum, block);
        std::vector<float> p = peaks(o.render(3.0), 64);
        EXPECT_NEAR(risingFrequency(p, kRate / 64), kChipRate / 13440, 0.1);
        double top = *std::max_element(p.begin(), p.end());
        double bottom = *std::min_element(p.begin(), p.end());
        EXPECT_NEAR(20 * std::log10(top / bottom), 4.8, 0.6);
    }
    {
        Opll o;
        pureCarrier(o, 0x61);
        o.note(0, 0, 0, fnum, block);
        std::vector<float> x = o.render(3.0);
        // Pitch per 10 ms, as rises counted in each window, then its swing smoothed over
        // 30 ms so that the counting noise makes no rises of its own.
        std::vector<float> pitch, smooth;
        const size_t w = kRate / 100;
        for (size_t i = 0; i + w <= x.size(); i += w)
            pitch.push_back(static_cast<float>(
                risingFrequency(std::vector<float>(x.begin() + i, x.begin() + i + w), kRate)));
        for (size_t i = 2; i < pitch.size(); ++i)
            smooth.push_back((pitch[i - 2] + pitch[i - 1] + pitch[i]) / 3);
        EXPECT_NEAR(risingFrequency(smooth, 100), kChipRate / 8192, 0.3);
        double hi = *std::max_element(pitch.begin(), pitch.end());
        double lo = *std::min_element(pitch.begin(), pitch.end());
        double cents = 1200 * std::log2(hi / lo) / 2;
        EXPECT_GT(cents, 7);
        EXPECT_LT(cents, 25);
    }
}

// Rhythm mode (0x0E bit 5) turns channels 7-9 into five drums keyed by bits 4-0: each sounds
// alone, and none does while the mode is off.
TEST(Ym2413, RhythmDrumsSoundOnlyInRhythmMode) {
    struct Drum {
        const char* name;
        uint8_t bit;
    };
    for (Drum d : {Drum{"bass drum", 0x10}, Drum{"snare", 0x08}, Drum{"tom", 0x04},
                   Drum{"cymbal", 0x02}, Drum{"hi-hat", 0x01}}) {
        for (bool mode : {false, true}) {
            Opll o;
            // The usual drum pitches and full volumes.
            o.write(0x16, 0x20);
            o.write(0x17, 0x50);
            o.write(0x18, 0xC0);
            o.write(0x26, 0x05);
            o.write(0x27, 0x05);
            o.write(0x28, 0x01);
            o.write(0x36, 0x00);
            o.write(0x37, 0x00);
            o.write(0x38, 0x00);
            o.write(0x0E, static_cast<uint8_t>((mode ? 0x20 : 0x00) | d.bit));
            double peak = peakAbs(o.render(0.1));
            if (mode)
                EXPECT_GT(peak, 200) << d.name;
            else
                EXPECT_EQ(peak, 0) << d.name;
        }
    }
}

// Correlation of `x` with itself `lag` samples later: near 1 for a wave of that period.
double correlationAt(const std::vector<float>& x, size_t lag) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i + lag < x.size(); ++i) {
        xy += static_cast<double>(x[i]) * x[i + lag];
        xx += static_cast<double>(x[i]) * x[i];
        yy += static_cast<double>(x[i + lag]) * x[i + lag];
    }
    return xy / std::sqrt(xx * yy);
}

// The snare's noise gates its tone at random, the tom is a tone of channel 9's pitch. Both
// play F-number 0x150 in block 2 here.
TEST(Ym2413, SnareCarriesNoiseTheTomIsATone) {
    struct Drum {
        const char* name;
        uint8_t bit;
        bool noise;
    };
    for (Drum d : {Drum{"snare", 0x08, true}, Drum{"tom", 0x04, false}}) {
        Opll o;
        for (uint8_t c : {7, 8}) {
            o.write(static_cast<uint8_t>(0x10 + c), 0x50);
            o.write(static_cast<uint8_t>(0x20 + c), 0x05);
            o.write(static_cast<uint8_t>(0x30 + c), 0x00);
        }
        o.write(0x0E, static_cast<uint8_t>(0x20 | d.bit));
        // Two periods of the pitch: 286 samples, to 0.04 of a sample.
        size_t lag = static_cast<size_t>(std::lround(2 * kRate / toneHz(0x150, 2, 1)));
        double r = correlationAt(o.render(0.1), lag);
        if (d.noise)
            EXPECT_LT(r, 0.8) << d.name;
        else
            EXPECT_GT(r, 0.95) << d.name;
    }
}

// Nine channels at full volume in step stay within the chip's full scale on both sides.
TEST(Ym2413, LoudestMixStaysWithinFullScale) {
    Opll o;
    pureCarrier(o);
    for (int c = 0; c < 9; ++c)
        o.note(c, 0, 0, 256, 4);
    Stereo s = renderChip(ym2413_ops, o.chip, kRate / 10);
    EXPECT_EQ(peakAbs(s.left), CHIP_FULL_SCALE);
    EXPECT_EQ(s.left, s.right);
}

// The VRC7 plays its own instrument set (the two share only the vibraphone: the YM2413's 12,
// the VRC7's 11) and has no rhythm mode.
TEST(Ym2413, Vrc7HasItsOwnInstrumentsAndNoRhythm) {
    struct Case {
        uint8_t ym, vrc7;
        bool same;
    };
    for (Case c : {Case{1, 1, false}, Case{6, 6, false}, Case{12, 11, true}}) {
        std::vector<float> played[2];
        for (int vrc7 = 0; vrc7 < 2; ++vrc7) {
            Opll o(kRate, vrc7 ? YM2413_FLAG_VRC7 : 0);
            o.note(0, vrc7 ? c.vrc7 : c.ym, 0, 288, 4);
            played[vrc7] = o.render(0.3);
        }
        EXPECT_EQ(played[0] == played[1], c.same) << int(c.ym);
    }
    Opll o(kRate, YM2413_FLAG_VRC7);
    o.write(0x36, 0x00);
    o.write(0x0E, 0x30);
    EXPECT_EQ(peakAbs(o.render(0.1)), 0);
}

}  // namespace
