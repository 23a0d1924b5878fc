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

}  // namespace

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

}  // namespace e2e
