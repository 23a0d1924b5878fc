#include "cost_patterns.h"

#include "VgmWriter.h"

namespace e2e {
namespace {

constexpr std::uint32_t kEighth = kVgmRate / 8;

void fm(VgmWriter& vgm, int channel, std::uint8_t base, std::uint8_t value) {
    vgm.ym2612Write(static_cast<std::uint8_t>(base + channel % 3), value, channel / 3);
}

std::uint8_t keyOf(int channel) {
    return static_cast<std::uint8_t>(channel < 3 ? channel : channel + 1);
}

// A whole YM2612 instrument: algorithm, feedback, pan and LFO sensitivity, and every register
// of the four operators (all of them sounding, each with its own multiple and envelope).
void fmInstrument(VgmWriter& vgm, int channel, int variant) {
    static const std::uint8_t algorithms[6] = {0, 2, 4, 5, 6, 3};
    fm(vgm, channel, 0xB0, static_cast<std::uint8_t>((variant & 7) << 3 | algorithms[channel]));
    fm(vgm, channel, 0xB4, 0xC0 | 1 << 4 | 2);
    for (int slot = 0; slot < 4; ++slot) {
        const auto base = static_cast<std::uint8_t>(4 * slot);
        fm(vgm, channel, 0x30 + base, static_cast<std::uint8_t>(1 + (slot + variant) % 7));
        fm(vgm, channel, 0x40 + base, static_cast<std::uint8_t>(slot == 3 ? 4 : 20 + variant % 8));
        fm(vgm, channel, 0x50 + base, 0x1F);
        fm(vgm, channel, 0x60 + base, static_cast<std::uint8_t>(0x80 | (6 + variant % 4)));
        fm(vgm, channel, 0x70 + base, 0x02);
        fm(vgm, channel, 0x80 + base, 0x27);
        fm(vgm, channel, 0x90 + base, 0x00);
    }
}

void fmNote(VgmWriter& vgm, int channel, int n) {
    const int fnum = 600 + 37 * ((n + 3 * channel) % 16);
    vgm.ym2612Write(0x28, keyOf(channel));
    fm(vgm, channel, 0xA4, static_cast<std::uint8_t>(4 << 3 | fnum >> 8));
    fm(vgm, channel, 0xA0, static_cast<std::uint8_t>(fnum));
    vgm.ym2612Write(0x28, static_cast<std::uint8_t>(0xF0 | keyOf(channel)));
}

void snNotes(VgmWriter& vgm, int n) {
    for (int channel = 0; channel < 3; ++channel) {
        const int period = 200 + 20 * ((n + channel) % 8);
        vgm.snWrite(static_cast<std::uint8_t>(0x80 | channel << 5 | (period & 0x0F)));
        vgm.snWrite(static_cast<std::uint8_t>(period >> 4));
        vgm.snWrite(static_cast<std::uint8_t>(0x90 | channel << 5 | 2));
    }
}

// A drum's bytes: noise falling to nothing over `bytes`.
std::vector<std::uint8_t> drum(std::size_t bytes, std::uint32_t seed) {
    std::vector<std::uint8_t> out(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int level = static_cast<int>(127 * (bytes - i) / bytes);
        out[i] = static_cast<std::uint8_t>(128 + static_cast<int>((seed >> 16) % (2 * level + 1)) -
                                           level);
    }
    return out;
}

std::vector<std::uint8_t> le32(std::uint8_t cmd, std::uint32_t v) {
    return {cmd, 0x00, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

VgmWriter megaDrive() {
    VgmWriter vgm = VgmWriter::Ym2612();
    vgm.addSn76489();
    vgm.ym2612Write(0x22, 0x0B);  // the LFO on
    return vgm;
}

int eighths(double seconds) {
    return static_cast<int>(seconds * 8);
}

}  // namespace

std::vector<std::uint8_t> InstrumentBurstTune(double seconds) {
    VgmWriter vgm = megaDrive();
    for (int n = 0; n < eighths(seconds); ++n) {
        snNotes(vgm, n);
        for (int channel = 0; channel < 6; ++channel) {
            if (n % 4 == 0) {
                fmInstrument(vgm, channel, n / 4);
            }
            fmNote(vgm, channel, n);
        }
        vgm.wait(kEighth);
    }
    return vgm.bytes();
}

std::vector<std::uint8_t> PcmDrumSeekTune(double seconds) {
    VgmWriter vgm = megaDrive();
    const std::size_t drumBytes = kVgmRate * 80 / 1000 / 2;
    std::vector<std::uint8_t> bank = drum(drumBytes, 3);
    const std::vector<std::uint8_t> snare = drum(drumBytes, 11);
    bank.insert(bank.end(), snare.begin(), snare.end());
    vgm.dataBlock(0x00, bank);
    for (int channel = 0; channel < 5; ++channel) {
        fmInstrument(vgm, channel, channel);
    }
    vgm.ym2612Write(0xB6, 0xC0, 1);
    vgm.ym2612Write(0x2B, 0x80);
    for (int n = 0; n < eighths(seconds); ++n) {
        snNotes(vgm, n);
        for (int channel = 0; channel < 5; ++channel) {
            fmNote(vgm, channel, n);
        }
        vgm.pcmSeek(static_cast<std::uint32_t>(n % 2 == 0 ? 0 : drumBytes));
        for (std::size_t i = 0; i < drumBytes; ++i) {
            vgm.pcmWrite(2);
        }
        vgm.wait(kEighth - 2 * static_cast<std::uint32_t>(drumBytes));
    }
    return vgm.bytes();
}

std::vector<std::uint8_t> DacStreamSixFmTune(double seconds) {
    VgmWriter vgm = megaDrive();
    constexpr std::uint32_t kStreamHz = 22050;
    vgm.dataBlock(0x00, drum(kStreamHz / 10, 5));
    for (int channel = 0; channel < 6; ++channel) {
        fmInstrument(vgm, channel, channel);
    }
    vgm.ym2612Write(0x2B, 0x80);
    vgm.streamCommand({0x90, 0x00, 0x02, 0x00, 0x2A});
    vgm.streamCommand({0x91, 0x00, 0x00, 0x01, 0x00});
    vgm.streamCommand(le32(0x92, kStreamHz));
    std::vector<std::uint8_t> start = le32(0x93, 0);
    const std::vector<std::uint8_t> toTheEndLooping = {0x83, 0, 0, 0, 0};
    start.insert(start.end(), toTheEndLooping.begin(), toTheEndLooping.end());
    vgm.streamCommand(start);
    for (int n = 0; n < eighths(seconds); ++n) {
        snNotes(vgm, n);
        for (int channel = 0; channel < 6; ++channel) {
            fmNote(vgm, channel, n);
        }
        vgm.wait(kEighth);
    }
    return vgm.bytes();
}

namespace {

// A YM2151 instrument for channel `ch`: its connection, feedback and pan, the LFO's
// sensitivities, and every operator sounding with its own multiple and envelope.
void opmInstrument(VgmWriter& vgm, int ch, int variant) {
    vgm.ym2151Write(static_cast<std::uint8_t>(0x20 + ch),
                    static_cast<std::uint8_t>(0xC0 | 3 << 3 | (ch + variant) % 8));
    vgm.ym2151Write(static_cast<std::uint8_t>(0x38 + ch), 0x22);
    for (int op = 0; op < 4; ++op) {
        const auto slot = static_cast<std::uint8_t>(op * 8 + ch);
        vgm.ym2151Write(0x40 + slot, static_cast<std::uint8_t>(1 + (op + variant) % 5));
        vgm.ym2151Write(0x60 + slot, static_cast<std::uint8_t>(op == 3 ? 8 : 24 + variant % 8));
        vgm.ym2151Write(0x80 + slot, 0x1F);
        vgm.ym2151Write(0xA0 + slot, 0x86);
        vgm.ym2151Write(0xC0 + slot, 0x03);
        vgm.ym2151Write(0xE0 + slot, 0x27);
    }
}

}  // namespace

std::vector<std::uint8_t> OpmKeyOnBurstTune(double seconds) {
    VgmWriter vgm = VgmWriter::Ym2151();
    vgm.ym2151Write(0x18, 0xC0);  // LFO rate
    vgm.ym2151Write(0x19, 0x20);  // AMD
    vgm.ym2151Write(0x19, 0x90);  // PMD
    vgm.ym2151Write(0x1B, 0x02);  // triangle
    for (int n = 0; n < eighths(seconds); ++n) {
        for (int ch = 0; ch < 8; ++ch) {
            if (n % 8 == 0) {
                opmInstrument(vgm, ch, n / 8);
            }
            const int note = (n + 3 * ch) % 12;
            vgm.ym2151Write(0x08, static_cast<std::uint8_t>(ch));
            vgm.ym2151Write(static_cast<std::uint8_t>(0x28 + ch),
                            static_cast<std::uint8_t>((3 + ch % 3) << 4 | (note + note / 3)));
            vgm.ym2151Write(static_cast<std::uint8_t>(0x30 + ch), static_cast<std::uint8_t>(n * 12));
            vgm.ym2151Write(0x08, static_cast<std::uint8_t>(0x78 | ch));
        }
        vgm.wait(kEighth);
    }
    return vgm.bytes();
}

}  // namespace e2e
