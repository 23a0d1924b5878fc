#include "tunes.h"

#include <cmath>

namespace e2e {
namespace {

constexpr double kFirstNote = 0.2;
constexpr double kNoteLength = 0.2;
constexpr double kNoteStep = 0.35;  // leaves 150 ms of quiet between notes

// Writes at sample-exact times: waits up to `seconds`, then the caller writes.
class Timeline {
  public:
    explicit Timeline(VgmWriter& vgm) : vgm_(vgm) {}
    void at(double seconds) {
        const auto due = static_cast<std::uint32_t>(std::lround(seconds * kVgmRate));
        if (due > vgm_.samplesSoFar()) {
            vgm_.wait(due - vgm_.samplesSoFar());
        }
    }
    // The time the file really has for `seconds`, after rounding to its sample clock.
    static double exact(double seconds) {
        return std::lround(seconds * kVgmRate) / double(kVgmRate);
    }

  private:
    VgmWriter& vgm_;
};

// Game Boy period registers: squares run at 131072 / (2048 - x) Hz, the wave channel plays
// its 32 samples at 65536 / (2048 - x) times a second.
int squarePeriod(double hz) {
    return static_cast<int>(std::lround(2048 - 131072 / hz));
}
double squareHz(int x) {
    return 131072.0 / (2048 - x);
}
int wavePeriod(double hz) {
    return static_cast<int>(std::lround(2048 - 65536 / hz));
}
double waveHz(int x) {
    return 65536.0 / (2048 - x);
}

void gbWave(VgmWriter& vgm, int periods) {
    // A rising ramp of 4-bit samples, `periods` times over the 32 samples, two to a byte.
    auto sample = [periods](int i) { return periods == 1 ? i / 2 : i % 16; };
    for (int k = 0; k < 16; ++k) {
        vgm.gbWrite(static_cast<std::uint16_t>(0xFF30 + k),
                    static_cast<std::uint8_t>(sample(2 * k) << 4 | sample(2 * k + 1)));
    }
}

// SN76489 tones run at clock / (32 * N) Hz.
int snPeriod(double hz) {
    return static_cast<int>(std::lround(kSn76489Clock / (32.0 * hz)));
}
double snHz(int n) {
    return kSn76489Clock / (32.0 * n);
}

void snTone(VgmWriter& vgm, int channel, int n) {
    vgm.snWrite(static_cast<std::uint8_t>(0x80 | channel << 5 | (n & 0x0F)));
    vgm.snWrite(static_cast<std::uint8_t>((n >> 4) & 0x3F));
}

void snVolume(VgmWriter& vgm, int channel, int attenuation) {
    vgm.snWrite(static_cast<std::uint8_t>(0x90 | channel << 5 | attenuation));
}

// AY tones run at clock / (16 * TP) Hz.
int ayPeriod(std::uint32_t clock, double hz) {
    return static_cast<int>(std::lround(clock / (16.0 * hz)));
}

// NES pulses run at clock / (16 * (t + 1)) Hz, the triangle at half that.
int nesPulsePeriod(double hz) {
    return static_cast<int>(std::lround(kNesApuClock / (16.0 * hz))) - 1;
}

// SCC channels step through 32 samples at clock / (P + 1) steps a second.
int sccPeriod(double hz) {
    return static_cast<int>(std::lround(kSccClock / (32.0 * hz))) - 1;
}

// Notes one after the other on a timeline: `on` at the note's time, `off` at its end.
struct NoteSequence {
    VgmWriter& vgm;
    TestTune& tune;
    Timeline time{vgm};
    double t = kFirstNote;
    template <typename On, typename Off>
    void note(const std::string& voice, double hz, On on, Off off, double seconds = kNoteLength) {
        time.at(t);
        on();
        time.at(t + seconds);
        off();
        tune.notes.push_back({voice, Timeline::exact(t), seconds, hz});
        t += kNoteStep;
    }
    void finish() {
        time.at(t + 0.3);
        tune.seconds = t + 0.3;
        tune.vgm = vgm.bytes();
    }
};

// A tone at full volume on an AY-3-8910's registers, which `write` (register, value) reaches
// wherever they sit: the AY itself or the SSG part of an OPN chip.
template <typename Write>
void psgTone(NoteSequence& s, const std::string& voice, std::uint32_t clock, int channel,
             double target, Write write) {
    const int tp = ayPeriod(clock, target);
    s.note(
        voice + static_cast<char>('A' + channel), clock / (16.0 * tp),
        [&] {
            write(static_cast<std::uint8_t>(2 * channel), static_cast<std::uint8_t>(tp));
            write(static_cast<std::uint8_t>(2 * channel + 1), static_cast<std::uint8_t>(tp >> 8));
            write(static_cast<std::uint8_t>(8 + channel), 15);
        },
        [&] { write(static_cast<std::uint8_t>(8 + channel), 0); });
}

void ayTone(NoteSequence& s, std::uint32_t clock, int channel, double target) {
    psgTone(s, "tone ", clock, channel, target,
            [&s](std::uint8_t reg, std::uint8_t value) { s.vgm.ayWrite(reg, value); });
}

void nesPulse(NoteSequence& s, int pulse, double target) {
    const int t = nesPulsePeriod(target);
    const auto base = static_cast<std::uint8_t>(4 * pulse);
    s.note(
        "pulse " + std::to_string(pulse + 1), kNesApuClock / (16.0 * (t + 1)),
        [&] {
            s.vgm.nesWrite(base, 0xBF);      // 50 % duty, length held, constant volume 15
            s.vgm.nesWrite(base + 1, 0x08);  // no sweep (negate keeps it from muting)
            s.vgm.nesWrite(base + 2, static_cast<std::uint8_t>(t));
            s.vgm.nesWrite(base + 3, static_cast<std::uint8_t>(0x08 | t >> 8));
        },
        [&] { s.vgm.nesWrite(base, 0xB0); });
}

void sccWave(VgmWriter& vgm, int channel, int shape) {
    for (int i = 0; i < 32; ++i) {
        int v = shape == 0   ? (i < 16 ? 120 : -120)
                : shape == 1 ? -128 + 8 * i
                             : (i < 8 ? 120 : -40);
        vgm.sccWrite(0, static_cast<std::uint8_t>(32 * channel + i), static_cast<std::uint8_t>(v));
    }
}

void sccNote(NoteSequence& s, int channel, double target) {
    const int p = sccPeriod(target);
    s.note(
        "channel " + std::to_string(channel + 1), kSccClock / (32.0 * (p + 1)),
        [&] {
            s.vgm.sccWrite(1, static_cast<std::uint8_t>(2 * channel), static_cast<std::uint8_t>(p));
            s.vgm.sccWrite(1, static_cast<std::uint8_t>(2 * channel + 1),
                           static_cast<std::uint8_t>(p >> 8));
            s.vgm.sccWrite(2, static_cast<std::uint8_t>(channel), 15);
            s.vgm.sccWrite(3, 0, static_cast<std::uint8_t>(1 << channel));
        },
        [&] { s.vgm.sccWrite(2, static_cast<std::uint8_t>(channel), 0); });
}

// YM2413 tones: F-number * 2^block * (clock / 72) / 2^19 Hz, the F-number kept in its top
// octave (256-511) for the finest step.
struct OpllPitch {
    int fnum, block;
    double hz() const { return fnum * std::ldexp(kYm2413Clock / 72.0, block) / (1 << 19); }
};
OpllPitch opllPitch(double target) {
    int block = 0;
    while (block < 7 && target * (1 << 19) / std::ldexp(kYm2413Clock / 72.0, block) > 511.5) {
        ++block;
    }
    return {
        static_cast<int>(std::lround(target * (1 << 19) / std::ldexp(kYm2413Clock / 72.0, block))),
        block};
}

// The user instrument as a plain sine: the modulator never attacks, the carrier starts at
// full level at once, holds, and stops within about a millisecond of the key going up.
void opllSineInstrument(VgmWriter& vgm) {
    const std::uint8_t regs[8] = {0x21, 0x21, 0x3F, 0x00, 0x00, 0xF0, 0x00, 0x0F};
    for (std::uint8_t r = 0; r < 8; ++r) {
        vgm.ym2413Write(r, regs[r]);
    }
}

void opllNote(NoteSequence& s, int channel, double target) {
    const OpllPitch p = opllPitch(target);
    const auto ch = static_cast<std::uint8_t>(channel);
    const auto high = static_cast<std::uint8_t>(p.block << 1 | p.fnum >> 8);
    s.note(
        "YM2413 channel " + std::to_string(channel + 1), p.hz(),
        [&] {
            s.vgm.ym2413Write(static_cast<std::uint8_t>(0x30 + ch), 0x00);  // user, loudest
            s.vgm.ym2413Write(static_cast<std::uint8_t>(0x10 + ch),
                              static_cast<std::uint8_t>(p.fnum & 0xFF));
            s.vgm.ym2413Write(static_cast<std::uint8_t>(0x20 + ch),
                              static_cast<std::uint8_t>(0x10 | high));
        },
        [&] { s.vgm.ym2413Write(static_cast<std::uint8_t>(0x20 + ch), high); });
}

// YM2612 operators run at fnum * 2^block * clock / (144 * 2^21) Hz times their multiple.
double ym2612Hz(int fnum, int block) {
    return fnum * std::ldexp(1.0, block) * kYm2612Clock / (144.0 * (1 << 21));
}

void ym2612Channel(VgmWriter& vgm, int channel, std::uint8_t base, std::uint8_t value) {
    vgm.ym2612Write(static_cast<std::uint8_t>(base + channel % 3), value, channel / 3);
}

// Algorithm 0 with operator 3 (multiple 1, moderate level) modulating operator 4, the carrier,
// so the note is an FM tone whose pitch is the carrier's.
void ym2612Patch(VgmWriter& vgm, int channel) {
    ym2612Channel(vgm, channel, 0xB0, 0x00);
    ym2612Channel(vgm, channel, 0xB4, 0xC0);
    const std::uint8_t levels[4] = {127, 40, 127, 0};  // operators 1, 3, 2, 4 (register order)
    for (int slot = 0; slot < 4; ++slot) {
        const auto base = static_cast<std::uint8_t>(4 * slot);
        ym2612Channel(vgm, channel, 0x30 + base, 0x01);
        ym2612Channel(vgm, channel, 0x40 + base, levels[slot]);
        ym2612Channel(vgm, channel, 0x50 + base, 0x1F);
        ym2612Channel(vgm, channel, 0x60 + base, 0x00);
        ym2612Channel(vgm, channel, 0x70 + base, 0x00);
        ym2612Channel(vgm, channel, 0x80 + base, 0x0F);
        ym2612Channel(vgm, channel, 0x90 + base, 0x00);
    }
}

void ym2612Note(NoteSequence& s, int channel, double target) {
    const int block = 4;
    const int fnum = static_cast<int>(std::lround(target / ym2612Hz(1, block)));
    const auto key = static_cast<std::uint8_t>(channel < 3 ? channel : channel + 1);
    s.note(
        "FM channel " + std::to_string(channel + 1), ym2612Hz(fnum, block),
        [&] {
            ym2612Channel(s.vgm, channel, 0xA4, static_cast<std::uint8_t>(block << 3 | fnum >> 8));
            ym2612Channel(s.vgm, channel, 0xA0, static_cast<std::uint8_t>(fnum));
            s.vgm.ym2612Write(0x28, 0xF0 | key);
        },
        [&] { s.vgm.ym2612Write(0x28, key); });
}

// A drum hit through the DAC: 80 ms of noise falling to nothing, a byte every 8 tune samples
// (5.5 kHz).
void dacDrum(NoteSequence& s) {
    s.note(
        "DAC drum", 0.0,
        [&] {
            std::uint32_t seed = 7;
            for (int i = 0; i < 441; ++i) {
                seed = seed * 1103515245u + 12345u;
                const int level = 127 * (441 - i) / 441;
                const int value = static_cast<int>((seed >> 16) % (2 * level + 1)) - level;
                s.vgm.ym2612Write(0x2A, static_cast<std::uint8_t>(128 + value));
                s.vgm.wait(8);
            }
        },
        [] {}, 0.08);
}

}  // namespace

TestTune Ym2413TestTune(bool withAy) {
    VgmWriter vgm = VgmWriter::Ym2413();
    if (withAy) {
        vgm.addAy8910();
    }
    TestTune tune;
    NoteSequence s{vgm, tune};
    opllSineInstrument(vgm);
    if (withAy) {
        vgm.ayWrite(7, 0x38);
    }
    // High enough that a sine starting from zero (the chip restarts the phase at key-on) is
    // heard within a fraction of a millisecond.
    const double targets[5] = {523.25, 659.26, 783.99, 440.00, 880.00};
    for (int i = 0; i < 5; ++i) {
        opllNote(s, 2 * i, targets[i]);
        if (withAy && i == 1) {
            ayTone(s, kAy8910Clock, 0, 329.63);
        }
    }
    // Snare and hi-hat at once in rhythm mode, at the pitch MSX tunes give them: loud enough
    // to count as a note, not so loud that the onsets of the quieter sines go unheard.
    vgm.ym2413Write(0x17, 0x50);
    vgm.ym2413Write(0x27, 0x05);
    vgm.ym2413Write(0x37, 0x00);
    s.note(
        "YM2413 drums", 0.0, [&] { vgm.ym2413Write(0x0E, 0x29); },
        [&] { vgm.ym2413Write(0x0E, 0x20); }, 0.1);
    s.finish();
    return tune;
}

TestTune DmgTestTune() {
    VgmWriter vgm = VgmWriter::GameBoy();
    Timeline time(vgm);
    TestTune tune;
    vgm.gbWrite(0xFF26, 0x80);  // sound on before anything else
    vgm.gbWrite(0xFF24, 0x77);
    vgm.gbWrite(0xFF25, 0xFF);
    vgm.gbWrite(0xFF10, 0x00);  // no sweep
    vgm.gbWrite(0xFF11, 0x80);  // square 1: 50% duty
    vgm.gbWrite(0xFF16, 0x40);  // square 2: 25% duty
    vgm.gbWrite(0xFF1A, 0x00);
    gbWave(vgm, 1);
    vgm.gbWrite(0xFF1C, 0x20);  // wave at full volume

    double t = kFirstNote;
    auto note = [&](const std::string& voice, double hz, auto on, auto off) {
        time.at(t);
        on();
        time.at(t + kNoteLength);
        off();
        tune.notes.push_back({voice, Timeline::exact(t), kNoteLength, hz});
        t += kNoteStep;
    };
    auto square = [&](int channel, double target) {
        const std::uint16_t base = channel == 1 ? 0xFF12 : 0xFF17;
        const int x = squarePeriod(target);
        note(
            "square " + std::to_string(channel), squareHz(x),
            [&] {
                vgm.gbWrite(base, 0xF0);
                vgm.gbWrite(base + 1, static_cast<std::uint8_t>(x & 0xFF));
                vgm.gbWrite(base + 2, static_cast<std::uint8_t>(0x80 | x >> 8));
            },
            [&] { vgm.gbWrite(base, 0x00); });
    };
    auto wave = [&](double fullPeriodHz, int periods) {
        const int x = wavePeriod(fullPeriodHz);
        note(
            "wave", waveHz(x) * periods,
            [&] {
                vgm.gbWrite(0xFF1A, 0x80);
                vgm.gbWrite(0xFF1D, static_cast<std::uint8_t>(x & 0xFF));
                vgm.gbWrite(0xFF1E, static_cast<std::uint8_t>(0x80 | x >> 8));
            },
            [&] { vgm.gbWrite(0xFF1A, 0x00); });
    };
    auto noise = [&](std::uint8_t polynomial) {
        note(
            "noise", 0.0,
            [&] {
                vgm.gbWrite(0xFF21, 0xF0);
                vgm.gbWrite(0xFF22, polynomial);
                vgm.gbWrite(0xFF23, 0x80);
            },
            [&] { vgm.gbWrite(0xFF21, 0x00); });
    };

    square(1, 261.63);
    square(1, 523.25);
    square(2, 329.63);
    square(2, 783.99);
    wave(220.0, 1);
    wave(440.0, 1);
    // New wave RAM while channel 3 is off; the same kind of ramp twice over the 32 samples
    // makes the note an octave above its period register.
    time.at(t - kNoteStep + kNoteLength + 0.05);
    gbWave(vgm, 2);
    wave(164.81, 2);
    noise(0x51);
    noise(0x24);
    time.at(t + 0.3);
    tune.seconds = t + 0.3;
    tune.vgm = vgm.bytes();
    return tune;
}

TestTune Sn76489TestTune() {
    VgmWriter vgm = VgmWriter::Sn76489();
    Timeline time(vgm);
    TestTune tune;
    for (int channel = 0; channel < 4; ++channel) {
        snVolume(vgm, channel, 15);
    }
    vgm.ggStereo(0xFF);

    double t = kFirstNote;
    auto tone = [&](int channel, double target) {
        const int n = snPeriod(target);
        time.at(t);
        snTone(vgm, channel, n);
        snVolume(vgm, channel, 0);
        time.at(t + kNoteLength);
        snVolume(vgm, channel, 15);
        tune.notes.push_back(
            {"tone " + std::to_string(channel), Timeline::exact(t), kNoteLength, snHz(n)});
        t += kNoteStep;
    };
    auto noise = [&](std::uint8_t control) {
        time.at(t);
        vgm.snWrite(control);
        snVolume(vgm, 3, 0);
        time.at(t + kNoteLength);
        snVolume(vgm, 3, 15);
        tune.notes.push_back({"noise", Timeline::exact(t), kNoteLength, 0.0});
        t += kNoteStep;
    };

    tone(0, 261.63);
    tone(1, 392.00);
    tone(2, 523.25);
    tone(0, 659.26);
    tone(1, 220.00);
    tone(2, 880.00);
    noise(0xE4);  // white noise, shift rate clock / 512
    noise(0xE5);  // white noise, clock / 1024
    // Tone 0 to the left speaker only; the other channels stay on both.
    time.at(t - 0.05);
    vgm.ggStereo(0xFE);
    tone(0, 440.0);
    tune.notes.back().voice = "tone 0, left only";
    time.at(t + 0.3);
    tune.seconds = t + 0.3;
    tune.vgm = vgm.bytes();
    return tune;
}

TestTune Ay8910TestTune(std::uint8_t chipType) {
    VgmWriter vgm = VgmWriter::Ay8910(chipType);
    const std::uint32_t clock = chipType >= 0x10 ? kYm2149Clock : kAy8910Clock;
    TestTune tune;
    NoteSequence s{vgm, tune};
    vgm.ayWrite(7, 0x38);  // tones on, noise off
    for (std::uint8_t r = 8; r <= 10; ++r) {
        vgm.ayWrite(r, 0);
    }
    ayTone(s, clock, 0, 261.63);
    ayTone(s, clock, 1, 392.00);
    ayTone(s, clock, 2, 523.25);
    ayTone(s, clock, 0, 880.00);
    s.note(
        "noise", 0.0,
        [&] {
            vgm.ayWrite(6, 8);
            vgm.ayWrite(7, 0x1C);  // channel C: noise only
            vgm.ayWrite(10, 15);
        },
        [&] {
            vgm.ayWrite(10, 0);
            vgm.ayWrite(7, 0x38);
        });
    ayTone(s, clock, 1, 220.00);
    s.finish();
    return tune;
}

TestTune NesApuTestTune() {
    VgmWriter vgm = VgmWriter::NesApu();
    TestTune tune;
    NoteSequence s{vgm, tune};
    // 833 bytes of four 0xFF and four 0x00: the level climbs 32 bits and falls 32.
    std::vector<std::uint8_t> block = {0x00, 0xC0};
    for (int i = 0; i < 833; ++i) {
        block.push_back(i % 8 < 4 ? 0xFF : 0x00);
    }
    vgm.dataBlock(0xC2, block);
    vgm.nesWrite(0x17, 0x40);  // 4-step frame counter, no interrupt
    vgm.nesWrite(0x15, 0x0F);
    nesPulse(s, 0, 261.63);
    nesPulse(s, 1, 392.00);
    const int tri = static_cast<int>(std::lround(kNesApuClock / (32.0 * 220.0))) - 1;
    s.note(
        "triangle", kNesApuClock / (32.0 * (tri + 1)),
        [&] {
            vgm.nesWrite(0x08, 0xFF);
            vgm.nesWrite(0x0A, static_cast<std::uint8_t>(tri));
            vgm.nesWrite(0x0B, static_cast<std::uint8_t>(0x08 | tri >> 8));
        },
        [&] { vgm.nesWrite(0x08, 0x80); });
    s.note(
        "noise", 0.0,
        [&] {
            vgm.nesWrite(0x0C, 0x3F);
            vgm.nesWrite(0x0E, 0x04);
            vgm.nesWrite(0x0F, 0x08);
        },
        [&] { vgm.nesWrite(0x0C, 0x30); });
    s.note(
        "DPCM", kNesApuClock / 54.0 / 64.0,
        [&] {
            vgm.nesWrite(0x10, 0x0F);  // fastest rate: 54 CPU cycles a bit
            vgm.nesWrite(0x11, 32);
            vgm.nesWrite(0x12, 0x00);  // $C000
            vgm.nesWrite(0x13, 52);    // 52 * 16 + 1 bytes
            vgm.nesWrite(0x15, 0x1F);
        },
        [&] { vgm.nesWrite(0x15, 0x0F); });
    nesPulse(s, 0, 659.26);
    s.finish();
    return tune;
}

TestTune NesRipTestTune() {
    VgmWriter vgm = VgmWriter::NesApu();
    TestTune tune;
    NoteSequence s{vgm, tune};
    vgm.nesWrite(0x17, 0xC0);  // 5-step frame counter, no interrupt; and never a $4015 write
    const double targets[3] = {261.63, 392.00, 220.00};
    for (int i = 0; i < 16; ++i) {
        const int voice = i % 3;
        if (voice < 2) {
            const int t = nesPulsePeriod(targets[voice]);
            const auto base = static_cast<std::uint8_t>(4 * voice);
            s.note(
                "pulse " + std::to_string(voice + 1), kNesApuClock / (16.0 * (t + 1)),
                [&] {
                    vgm.nesWrite(base, 0x9F);  // 50 % duty, length counting, constant volume 15
                    vgm.nesWrite(base + 1, 0x08);
                    vgm.nesWrite(base + 2, static_cast<std::uint8_t>(t));
                    vgm.nesWrite(base + 3, static_cast<std::uint8_t>(18 << 3 | t >> 8));
                },
                [&] { vgm.nesWrite(base, 0x90); });
        } else {
            const int t = static_cast<int>(std::lround(kNesApuClock / (32.0 * targets[2]))) - 1;
            s.note(
                "triangle", kNesApuClock / (32.0 * (t + 1)),
                [&] {
                    vgm.nesWrite(0x08, 0x30);  // the linear counter counts from 48
                    vgm.nesWrite(0x0A, static_cast<std::uint8_t>(t));
                    vgm.nesWrite(0x0B, static_cast<std::uint8_t>(18 << 3 | t >> 8));
                },
                [&] { vgm.nesWrite(0x08, 0x80); });
        }
    }
    s.finish();
    return tune;
}

TestTune SccTestTune() {
    VgmWriter vgm = VgmWriter::Scc();
    TestTune tune;
    NoteSequence s{vgm, tune};
    sccWave(vgm, 0, 0);
    sccWave(vgm, 1, 1);
    sccWave(vgm, 2, 2);
    sccWave(vgm, 3, 0);
    const double targets[5] = {261.63, 392.00, 523.25, 220.00, 659.26};
    for (int channel = 0; channel < 5; ++channel) {
        sccNote(s, channel, targets[channel]);
    }
    s.finish();
    return tune;
}

// YM2151 pitch in 1/64 semitones above C#0 (key code 0x00, fraction 0); A4 is octave 4's
// ninth note, 440 Hz at 3,579,545 Hz.
constexpr int kOpmA4 = (4 * 12 + 8) * 64;
int opmPitch(double hz) {
    return kOpmA4 + static_cast<int>(std::lround(768 * std::log2(hz / 440.0)));
}
double opmHz(int pitch) {
    return 440.0 * std::pow(2.0, (pitch - kOpmA4) / 768.0);
}

// Channel `ch` in `connection`: carriers 6 dB down, modulators 42 dB down, instant attack,
// full sustain, quick release; all at multiple 1.
void opmVoice(VgmWriter& vgm, int ch, int connection) {
    static const unsigned carriers[8] = {0x8, 0x8, 0x8, 0x8, 0xC, 0xE, 0xE, 0xF};
    vgm.ym2151Write(static_cast<std::uint8_t>(0x20 + ch),
                    static_cast<std::uint8_t>(0xC0 | connection));
    for (int op = 0; op < 4; ++op) {
        const auto slot = static_cast<std::uint8_t>(op * 8 + ch);
        const bool carrier = (carriers[connection] >> op) & 1;
        vgm.ym2151Write(0x40 + slot, 0x01);
        vgm.ym2151Write(0x60 + slot, carrier ? 8 : 56);
        vgm.ym2151Write(0x80 + slot, 0x1F);
        vgm.ym2151Write(0xA0 + slot, 0x00);
        vgm.ym2151Write(0xC0 + slot, 0x00);
        vgm.ym2151Write(0xE0 + slot, 0x0F);
    }
}

void opmNote(NoteSequence& s, int ch, double target) {
    const int pitch = opmPitch(target);
    const int octave = pitch / 768, semitone = pitch % 768 / 64;
    const auto kc = static_cast<std::uint8_t>(octave << 4 | (semitone + semitone / 3));
    const auto kf = static_cast<std::uint8_t>((pitch % 64) << 2);
    s.note(
        "YM2151 channel " + std::to_string(ch + 1), opmHz(pitch),
        [&] {
            s.vgm.ym2151Write(static_cast<std::uint8_t>(0x28 + ch), kc);
            s.vgm.ym2151Write(static_cast<std::uint8_t>(0x30 + ch), kf);
            s.vgm.ym2151Write(0x08, static_cast<std::uint8_t>(0x78 | ch));
        },
        [&] { s.vgm.ym2151Write(0x08, static_cast<std::uint8_t>(ch)); });
}

TestTune Ym2151TestTune() {
    VgmWriter vgm = VgmWriter::Ym2151();
    TestTune tune;
    NoteSequence s{vgm, tune};
    for (int ch = 0; ch < 8; ++ch) {
        opmVoice(vgm, ch, ch == 7 ? 7 : ch);
    }
    const double targets[7] = {261.63, 392.00, 523.25, 220.00, 659.26, 329.63, 880.00};
    for (int ch = 0; ch < 7; ++ch) {
        opmNote(s, ch, targets[ch]);
    }
    // Noise: channel 8 with only its last operator keyed.
    vgm.ym2151Write(0x0F, 0x80 | 24);
    s.note(
        "YM2151 noise", 0.0, [&] { vgm.ym2151Write(0x08, 0x47); },
        [&] { vgm.ym2151Write(0x08, 0x07); });
    s.finish();
    return tune;
}

TestTune MegaDriveTestTune() {
    VgmWriter vgm = VgmWriter::Ym2612();
    vgm.addSn76489();
    TestTune tune;
    NoteSequence s{vgm, tune};
    for (int channel = 0; channel < 4; ++channel) {
        snVolume(vgm, channel, 15);
    }
    for (int channel = 0; channel < 6; ++channel) {
        ym2612Patch(vgm, channel);
    }
    const double targets[6] = {261.63, 329.63, 392.00, 440.00, 523.25, 659.26};
    for (int channel = 0; channel < 5; ++channel) {
        ym2612Note(s, channel, targets[channel]);
    }
    vgm.ym2612Write(0x2A, 0x80);
    vgm.ym2612Write(0x2B, 0x80);
    dacDrum(s);
    const int n = snPeriod(587.33);
    s.note(
        "SN76489 tone 0", snHz(n),
        [&] {
            snTone(vgm, 0, n);
            snVolume(vgm, 0, 0);
        },
        [&] { snVolume(vgm, 0, 15); });
    dacDrum(s);
    vgm.ym2612Write(0x2B, 0x00);
    ym2612Note(s, 5, targets[5]);
    s.finish();
    return tune;
}

namespace {

// The OPN family's FM channel `channel` (0-5): ports and key-on codes as on the YM2612.
void opnChannel(VgmWriter& vgm, int channel, std::uint8_t base, std::uint8_t value) {
    vgm.opnWrite(static_cast<std::uint8_t>(base + channel % 3), value, channel / 3);
}

// The patch of ym2612Patch: operator 3 gently modulating operator 4, the carrier.
void opnPatch(VgmWriter& vgm, int channel) {
    opnChannel(vgm, channel, 0xB0, 0x00);
    opnChannel(vgm, channel, 0xB4, 0xC0);
    const std::uint8_t levels[4] = {127, 40, 127, 0};
    for (int slot = 0; slot < 4; ++slot) {
        const auto base = static_cast<std::uint8_t>(4 * slot);
        opnChannel(vgm, channel, 0x30 + base, 0x01);
        opnChannel(vgm, channel, 0x40 + base, levels[slot]);
        opnChannel(vgm, channel, 0x50 + base, 0x1F);
        opnChannel(vgm, channel, 0x80 + base, 0x0F);
    }
}

// An FM note: the F-number for `target` in block 4, at `samplesPerSecond` FM samples a second
// (the YM2203's clock / 72, the YM2610's clock / 144).
void opnNote(NoteSequence& s, int channel, double target, double samplesPerSecond) {
    const int block = 4;
    const double unit = std::ldexp(1.0, block) * samplesPerSecond / (1 << 21);
    const int fnum = static_cast<int>(std::lround(target / unit));
    const auto key = static_cast<std::uint8_t>(channel < 3 ? channel : channel + 1);
    s.note(
        "FM channel " + std::to_string(channel + 1), fnum * unit,
        [&] {
            opnChannel(s.vgm, channel, 0xA4, static_cast<std::uint8_t>(block << 3 | fnum >> 8));
            opnChannel(s.vgm, channel, 0xA0, static_cast<std::uint8_t>(fnum));
            s.vgm.opnWrite(0x28, 0xF0 | key);
        },
        [&] { s.vgm.opnWrite(0x28, key); });
}

// An SSG tone; its clock is the one the AY-3-8910 core counts (tone period P sounds at
// clock / (16 P)).
void ssgTone(NoteSequence& s, std::uint32_t clock, int channel, double target) {
    psgTone(s, "SSG tone ", clock, channel, target,
            [&s](std::uint8_t reg, std::uint8_t value) { s.vgm.opnWrite(reg, value); });
}

// FM notes on `channels`, SSG tones between them, and an FM note and an SSG tone again at the
// end.
TestTune opnTestTune(VgmWriter vgm, const std::vector<int>& channels, double fmRate,
                     std::uint32_t ssgClock) {
    TestTune tune;
    NoteSequence s{vgm, tune};
    vgm.opnWrite(7, 0x38);  // SSG tones on, noise off
    for (const int channel : channels) {
        opnPatch(vgm, channel);
    }
    const double targets[] = {261.63, 329.63, 392.00, 440.00};
    for (std::size_t i = 0; i < channels.size(); ++i) {
        opnNote(s, channels[i], targets[i], fmRate);
    }
    ssgTone(s, ssgClock, 0, 587.33);
    ssgTone(s, ssgClock, 1, 880.00);
    ssgTone(s, ssgClock, 2, 220.00);
    opnNote(s, channels.back(), 523.25, fmRate);
    s.finish();
    return tune;
}

}  // namespace

TestTune Ym2203TestTune() {
    return opnTestTune(VgmWriter::Ym2203(), {0, 1, 2}, kYm2203Clock / 72.0, kYm2203Clock / 2);
}

TestTune Ym2610TestTune() {
    return opnTestTune(VgmWriter::Ym2610(), {1, 2, 4, 5}, kYm2610Clock / 144.0, kYm2610Clock / 4);
}

namespace {

// 80 ms of noise falling to nothing, as bytes about the DAC's middle, at `rate` bytes a second.
std::vector<std::uint8_t> drumSample(std::uint32_t rate, std::uint32_t seed) {
    const std::uint32_t n = rate * 80 / 1000;
    std::vector<std::uint8_t> bytes(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int level = static_cast<int>(127 * (n - i) / n);
        bytes[i] = static_cast<std::uint8_t>(
            128 + static_cast<int>((seed >> 16) % (2 * level + 1)) - level);
    }
    return bytes;
}

std::vector<std::uint8_t> le32(std::uint8_t cmd, std::uint8_t id, std::uint32_t v) {
    return {cmd,
            id,
            static_cast<std::uint8_t>(v),
            static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

}  // namespace

TestTune Ym2612PcmTestTune() {
    VgmWriter vgm = VgmWriter::Ym2612();
    vgm.addSn76489();
    TestTune tune;
    NoteSequence s{vgm, tune};
    for (int channel = 0; channel < 4; ++channel) {
        snVolume(vgm, channel, 15);
    }
    // Block 0 for the 0x8n drum (8,820 bytes a second), block 1 for the streams (11,025).
    const std::vector<std::uint8_t> fast = drumSample(44100 / 5, 7), slow = drumSample(11025, 11);
    vgm.dataBlock(0x00, fast);
    vgm.dataBlock(0x00, slow);
    vgm.ym2612Write(0xB6, 0xC0, 1);  // channel 6 to both sides
    vgm.ym2612Write(0x2A, 0x80);
    vgm.ym2612Write(0x2B, 0x80);  // the DAC in channel 6's place
    vgm.streamCommand({0x90, 0x00, 0x02, 0x00, 0x2A});
    vgm.streamCommand({0x91, 0x00, 0x00, 0x01, 0x00});
    vgm.streamCommand(le32(0x92, 0x00, 11025));
    const auto drum = [&](const char* voice, auto play) {
        s.note(
            voice, 0.0, play, [&] { vgm.ym2612Write(0x2A, 0x80); }, 0.08);
    };
    drum("DAC drum from 0x8n", [&] {
        vgm.pcmSeek(0);
        for (std::size_t i = 0; i < fast.size(); ++i) {
            vgm.pcmWrite(5);
        }
    });
    const int n = snPeriod(587.33);
    s.note(
        "SN76489 tone 0", snHz(n),
        [&] {
            snTone(vgm, 0, n);
            snVolume(vgm, 0, 0);
        },
        [&] { snVolume(vgm, 0, 15); });
    drum("DAC drum from a stream", [&] {
        std::vector<std::uint8_t> start = le32(0x93, 0x00, static_cast<std::uint32_t>(fast.size()));
        const std::vector<std::uint8_t> length = {0x01, static_cast<std::uint8_t>(slow.size()),
                                                  static_cast<std::uint8_t>(slow.size() >> 8), 0,
                                                  0};
        start.insert(start.end(), length.begin(), length.end());
        vgm.streamCommand(start);
    });
    drum("DAC drum from a block", [&] { vgm.streamCommand({0x95, 0x00, 0x01, 0x00, 0x00}); });
    s.finish();
    return tune;
}

std::vector<std::uint8_t> Ym2612StreamTune(int fmChannels, std::uint32_t hz, double seconds) {
    VgmWriter vgm = VgmWriter::Ym2612();
    vgm.dataBlock(0x00, drumSample(hz, 3));
    for (int channel = 0; channel < fmChannels; ++channel) {
        ym2612Patch(vgm, channel);
    }
    vgm.ym2612Write(0xB6, 0xC0, 1);
    vgm.ym2612Write(0x2B, 0x80);
    vgm.streamCommand({0x90, 0x00, 0x02, 0x00, 0x2A});
    vgm.streamCommand({0x91, 0x00, 0x00, 0x01, 0x00});
    vgm.streamCommand(le32(0x92, 0x00, hz));
    std::vector<std::uint8_t> start = le32(0x93, 0x00, 0);
    const std::vector<std::uint8_t> toTheEndLooping = {0x83, 0, 0, 0, 0};
    start.insert(start.end(), toTheEndLooping.begin(), toTheEndLooping.end());
    vgm.streamCommand(start);
    const std::uint32_t eighth = 44100 / 8;
    const int notes = static_cast<int>(seconds * 8);
    for (int n = 0; n < notes; ++n) {
        for (int channel = 0; channel < fmChannels; ++channel) {
            const int fnum = 600 + 40 * ((n + 3 * channel) % 8);
            const auto key = static_cast<std::uint8_t>(channel < 3 ? channel : channel + 1);
            vgm.ym2612Write(0x28, key);
            ym2612Channel(vgm, channel, 0xA4, static_cast<std::uint8_t>(4 << 3 | fnum >> 8));
            ym2612Channel(vgm, channel, 0xA0, static_cast<std::uint8_t>(fnum));
            vgm.ym2612Write(0x28, 0xF0 | key);
        }
        vgm.wait(eighth);
    }
    return vgm.bytes();
}

namespace {

// A costly patch: the algorithm per channel (0, 2, 4, 5, 6), feedback, all four operators
// sounding with their own multiples and envelopes, and the LFO's vibrato and tremolo.
void ym2612DensePatch(VgmWriter& vgm, int channel) {
    static const std::uint8_t algorithms[5] = {0, 2, 4, 5, 6};
    ym2612Channel(vgm, channel, 0xB0, static_cast<std::uint8_t>(4 << 3 | algorithms[channel]));
    ym2612Channel(vgm, channel, 0xB4, 0xC0 | 1 << 4 | 2);
    for (int slot = 0; slot < 4; ++slot) {
        const auto base = static_cast<std::uint8_t>(4 * slot);
        ym2612Channel(vgm, channel, 0x30 + base, static_cast<std::uint8_t>(1 + slot));
        ym2612Channel(vgm, channel, 0x40 + base, static_cast<std::uint8_t>(slot == 3 ? 4 : 24));
        ym2612Channel(vgm, channel, 0x50 + base, 0x1F);
        ym2612Channel(vgm, channel, 0x60 + base, 0x86);
        ym2612Channel(vgm, channel, 0x70 + base, 0x02);
        ym2612Channel(vgm, channel, 0x80 + base, 0x27);
    }
}

}  // namespace

std::vector<std::uint8_t> Ym2612DacDrumsTune(double seconds) {
    VgmWriter vgm = VgmWriter::Ym2612();
    vgm.addSn76489();
    vgm.ym2612Write(0x22, 0x0B);  // the LFO on, 6 Hz
    for (int channel = 0; channel < 5; ++channel) {
        ym2612DensePatch(vgm, channel);
    }
    vgm.ym2612Write(0xB6, 0xC0, 1);
    vgm.ym2612Write(0x2B, 0x80);
    const std::uint32_t eighth = 44100 / 8;
    const std::uint32_t drumWrites = 44100 * 80 / 1000 / 4;
    std::uint32_t seed = 5;
    const int notes = static_cast<int>(seconds * 8);
    for (int n = 0; n < notes; ++n) {
        for (int channel = 0; channel < 3; ++channel) {
            snTone(vgm, channel, 200 + 20 * ((n + channel) % 8));
            snVolume(vgm, channel, 2);
        }
        for (int channel = 0; channel < 5; ++channel) {
            const int fnum = 600 + 37 * ((n + 3 * channel) % 16);
            const auto key = static_cast<std::uint8_t>(channel < 3 ? channel : channel + 1);
            vgm.ym2612Write(0x28, key);
            ym2612Channel(vgm, channel, 0xA4, static_cast<std::uint8_t>(4 << 3 | fnum >> 8));
            ym2612Channel(vgm, channel, 0xA0, static_cast<std::uint8_t>(fnum));
            vgm.ym2612Write(0x28, 0xF0 | key);
        }
        for (std::uint32_t i = 0; i < drumWrites; ++i) {
            seed = seed * 1103515245u + 12345u;
            vgm.ym2612Write(0x2A, static_cast<std::uint8_t>(seed >> 16));
            vgm.wait(4);
        }
        vgm.wait(eighth - 4 * drumWrites);
    }
    return vgm.bytes();
}

TestTune MixedTestTune(double repeatAfter) {
    VgmWriter vgm = VgmWriter::Scc();
    vgm.addGameBoy();
    vgm.addSn76489();
    vgm.addAy8910();
    vgm.addNesApu();
    TestTune tune;
    NoteSequence s{vgm, tune};
    vgm.gbWrite(0xFF26, 0x80);
    vgm.gbWrite(0xFF24, 0x77);
    vgm.gbWrite(0xFF25, 0xFF);
    vgm.gbWrite(0xFF10, 0x00);
    vgm.gbWrite(0xFF11, 0x80);
    for (int channel = 0; channel < 4; ++channel) {
        snVolume(vgm, channel, 15);
    }
    sccWave(vgm, 1, 0);
    vgm.ayWrite(7, 0x38);
    vgm.ayWrite(8, 0);
    vgm.nesWrite(0x17, 0x40);
    vgm.nesWrite(0x15, 0x0F);
    const int passes = repeatAfter > 0.0 ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        s.t = kFirstNote + pass * repeatAfter;
        const int n = snPeriod(392.00);
        s.note(
            "SN76489 tone 0", snHz(n),
            [&] {
                snTone(vgm, 0, n);
                snVolume(vgm, 0, 0);
            },
            [&] { snVolume(vgm, 0, 15); });
        const int x = squarePeriod(261.63);
        s.note(
            "Game Boy square 1", squareHz(x),
            [&] {
                vgm.gbWrite(0xFF12, 0xF0);
                vgm.gbWrite(0xFF13, static_cast<std::uint8_t>(x & 0xFF));
                vgm.gbWrite(0xFF14, static_cast<std::uint8_t>(0x80 | x >> 8));
            },
            [&] { vgm.gbWrite(0xFF12, 0x00); });
        ayTone(s, kAy8910Clock, 0, 329.63);
        nesPulse(s, 0, 440.00);
        sccNote(s, 1, 523.25);
    }
    s.finish();
    return tune;
}

TestTune SteadyToneTune(double hz, double seconds, const Gd3Tag& tag) {
    VgmWriter vgm = VgmWriter::GameBoy();
    Timeline time(vgm);
    TestTune tune;
    const int x = squarePeriod(hz);
    vgm.gbWrite(0xFF26, 0x80);
    vgm.gbWrite(0xFF24, 0x77);
    vgm.gbWrite(0xFF25, 0x11);
    vgm.gbWrite(0xFF11, 0x80);
    vgm.gbWrite(0xFF12, 0xF0);
    vgm.gbWrite(0xFF13, static_cast<std::uint8_t>(x & 0xFF));
    vgm.gbWrite(0xFF14, static_cast<std::uint8_t>(0x80 | x >> 8));
    time.at(seconds);
    vgm.gbWrite(0xFF12, 0x00);
    vgm.setGd3(tag);
    tune.notes.push_back({"square 1", 0.0, seconds, squareHz(x)});
    tune.seconds = seconds;
    tune.vgm = vgm.bytes();
    return tune;
}

TestTune BusyTune(double seconds) {
    VgmWriter vgm = VgmWriter::Scc();
    vgm.addGameBoy();
    Timeline time(vgm);
    TestTune tune;
    vgm.gbWrite(0xFF26, 0x80);
    vgm.gbWrite(0xFF24, 0x77);
    vgm.gbWrite(0xFF25, 0xFF);
    gbWave(vgm, 1);
    vgm.gbWrite(0xFF1A, 0x80);
    for (int channel = 0; channel < 5; ++channel) {
        sccWave(vgm, channel, channel % 3);
        vgm.sccWrite(2, static_cast<std::uint8_t>(channel), 15);
    }
    vgm.sccWrite(3, 0, 0x1F);
    const int steps = static_cast<int>(seconds * 60);
    for (int step = 0; step < steps; ++step) {
        const double hz = 220.0 * (1.0 + (step % 12) / 12.0);
        const int x = squarePeriod(hz);
        for (std::uint16_t base : {0xFF11, 0xFF16}) {
            vgm.gbWrite(base, 0x80);
            vgm.gbWrite(base + 1, 0xF0);
            vgm.gbWrite(base + 2, static_cast<std::uint8_t>(x & 0xFF));
            vgm.gbWrite(base + 3, static_cast<std::uint8_t>(0x80 | x >> 8));
        }
        vgm.gbWrite(0xFF1C, 0x20);
        vgm.gbWrite(0xFF1D, static_cast<std::uint8_t>(x & 0xFF));
        vgm.gbWrite(0xFF1E, static_cast<std::uint8_t>(0x80 | x >> 8));
        vgm.gbWrite(0xFF21, 0xF0);
        vgm.gbWrite(0xFF22, 0x35);
        vgm.gbWrite(0xFF23, 0x80);
        for (int channel = 0; channel < 5; ++channel) {
            const int p = sccPeriod(hz * (channel + 1));
            vgm.sccWrite(1, static_cast<std::uint8_t>(2 * channel), static_cast<std::uint8_t>(p));
            vgm.sccWrite(1, static_cast<std::uint8_t>(2 * channel + 1),
                         static_cast<std::uint8_t>(p >> 8));
        }
        time.at((step + 1) / 60.0);
    }
    tune.seconds = seconds;
    tune.vgm = vgm.bytes();
    return tune;
}

}  // namespace e2e
