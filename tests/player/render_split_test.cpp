// Every software chip plays the same samples however the engine cuts the time into render
// calls: a busy scenario per chip (envelopes, LFOs, noise, sweeps, samples, and writes that
// land between two samples of a block), rendered in pieces of random lengths against the
// longest calls the interface allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include "ay8910.h"
#include "nesapu.h"
#include "opn.h"
#include "scc.h"
#include "sn76489_synth.h"
#include "ym2151.h"
#include "ym2413.h"
#include "ym2612.h"
}

namespace {

const uint32_t kSamples = 6000;

struct Write {
    uint32_t at;  // the sample before which it lands
    uint8_t port, reg, value;
};

struct ChipCase {
    std::string name;
    const chip_ops* ops;
    size_t size;  // of the chip's state
    uint32_t clock, flags, rate;
    std::vector<Write> writes;                   // in time order
    std::function<void(void*)> setup = nullptr;  // beside the writes (memory to map)
};

// A chip's state, zeroed as the engine's are.
struct Chip {
    std::vector<uint64_t> words;
    explicit Chip(const ChipCase& c) : words((c.size + 7) / 8, 0) {
        c.ops->reset(data(), c.clock, c.flags, c.rate);
        if (c.setup)
            c.setup(data());
    }
    void* data() { return words.data(); }
};

// Renders the case's samples with its writes at their times, each stretch between two writes
// in calls whose lengths `next` chooses.
std::vector<chip_frame> play(const ChipCase& c, const std::function<uint32_t(uint32_t)>& next) {
    Chip chip(c);
    std::vector<chip_frame> out(kSamples, 0);
    size_t w = 0;
    for (uint32_t at = 0; at < kSamples;) {
        for (; w < c.writes.size() && c.writes[w].at <= at; ++w)
            c.ops->write(chip.data(), c.writes[w].port, c.writes[w].reg, c.writes[w].value);
        uint32_t end = w < c.writes.size() ? c.writes[w].at : kSamples;
        uint32_t n = std::min({next(end - at), end - at, CHIP_RENDER_MAX});
        c.ops->render(chip.data(), out.data() + at, n);
        at += n;
    }
    return out;
}

// Appends writes on one port at one time: register, value, register, value ...
void add(std::vector<Write>& w, uint32_t at, uint8_t port, std::initializer_list<int> pairs) {
    for (auto i = pairs.begin(); i + 1 < pairs.end(); i += 2)
        w.push_back({at, port, static_cast<uint8_t>(i[0]), static_cast<uint8_t>(i[1])});
}

ChipCase sn76489Case() {
    std::vector<Write> w;
    add(w, 0, SN_PORT_DATA,
        {0, 0x8B, 0, 0x07, 0, 0x92, 0, 0xAD, 0, 0x04, 0, 0xB5, 0, 0xE4, 0, 0xF3});
    add(w, 2501, SN_PORT_DATA, {0, 0xE1, 0, 0x9F});
    return {
        "SN76489", &sn_synth_ops, sizeof(sn_synth), 3579545, SN_SYNTH_FLAGS(0x0009, 16, 0), 31536,
        w};
}

ChipCase ay8910Case() {
    std::vector<Write> w;
    add(w, 0, 0,
        {0, 0x41, 1, 0x01, 2, 77, 3, 0, 6, 3, 7, 0x2C, 8, 12, 9, 0x10, 11, 5, 12, 0, 13, 0x0E});
    add(w, 3333, 0, {13, 0x0A, 10, 0x10, 7, 0x28});
    return {"AY8910", &ay8910_ops, sizeof(ay8910), 1789773, AY_FLAGS(0, 1), 31536, w};
}

// Pulse 1 sweeping, pulse 2 on its envelope with a length that runs out, the triangle, the
// noise and a looping DPCM sample.
ChipCase nesApuCase() {
    static const uint8_t rom[33] = {0x5A, 0xF0, 0x0F, 0x33, 0x81};
    std::vector<Write> w;
    add(w, 0, 0, {0x15, 0x1F, 0x00, 0xBF, 0x01, 0x8A, 0x02, 0x2C, 0x03, 0x09, 0x04, 0x84, 0x05,
                  0x08, 0x06, 0x90, 0x07, 0x01, 0x08, 0x20, 0x0A, 0x70, 0x0B, 0x01, 0x0C, 0x02,
                  0x0E, 0x03, 0x0F, 0x10, 0x10, 0x4F, 0x12, 0x00, 0x13, 0x02, 0x15, 0x1F});
    add(w, 2999, 0, {0x17, 0x80, 0x07, 0x11, 0x0B, 0x09});
    return {"NES APU", &nesapu_ops, sizeof(nesapu), 1789773, 0, 31536, w, [](void* chip) {
                nesapu_map(static_cast<nesapu*>(chip), 0xC000, rom, sizeof rom);
            }};
}

ChipCase sccCase() {
    std::vector<Write> w;
    for (uint8_t i = 0; i < 32; ++i) {
        w.push_back({0, SCC_PORT_WAVE, i, static_cast<uint8_t>(-128 + 8 * i)});
        w.push_back({0, SCC_PORT_WAVE, static_cast<uint8_t>(0x60 + i),
                     static_cast<uint8_t>(i < 16 ? 100 : 156)});
    }
    add(w, 0, SCC_PORT_PERIOD, {0, 123, 6, 40, 8, 0x84, 9, 3});
    for (uint8_t c = 0; c < 5; ++c)
        w.push_back({0, SCC_PORT_VOLUME, c, 12});
    w.push_back({0, SCC_PORT_ENABLE, 0, 0x19});
    w.push_back({2700, SCC_PORT_PERIOD, 0, 77});
    return {"SCC", &scc_ops, sizeof(scc), 1789773, 0, 31536, w};
}

// Four channels in different connections with slow envelopes, the LFO on pitch and
// amplitude, the noise on channel 8, and a key off and a new note between two blocks' edges.
ChipCase ym2151Case() {
    std::vector<Write> w;
    add(w, 0, 0, {0x18, 0xC8, 0x19, 0x60, 0x19, 0xC0, 0x1B, 0x02, 0x0F, 0x8C});
    for (uint8_t ch : {0, 3, 5, 7}) {
        add(w, 0, 0, {0x20 + ch, 0xC0 | ch | 0x18, 0x28 + ch, 0x3A + 4 * ch, 0x38 + ch, 0x53});
        for (uint8_t op = 0; op < 4; ++op) {
            uint8_t r = static_cast<uint8_t>(op * 8 + ch);
            add(w, 0, 0,
                {0x40 + r, 0x01 + op, 0x60 + r, op == 3 ? 0 : 20, 0x80 + r, 12 + 4 * op, 0xA0 + r,
                 0x88, 0xC0 + r, 0x05, 0xE0 + r, 0x47});
        }
        w.push_back({0, 0, 0x08, static_cast<uint8_t>(0x78 | ch)});
    }
    add(w, 2345, 0, {0x08, 0x03, 0x28, 0x4C, 0x08, 0x7B, 0x08, 0x00});
    return {"YM2151", &ym2151_ops, sizeof(ym2151), 3579545, 0, 18157, w};
}

// Melodic channels on built-in and user instruments with vibrato and tremolo, then rhythm
// mode's drums, and keys that move between two blocks' edges.
ChipCase ym2413Case() {
    std::vector<Write> w;
    add(w, 0, 0,
        {0x00, 0xE1, 0x01, 0x61, 0x02, 0x1E, 0x03, 0x07, 0x04, 0x84, 0x05, 0x63, 0x06, 0x24, 0x07,
         0x35});
    for (uint8_t ch = 0; ch < 6; ++ch) {
        add(w, 0, 0,
            {0x30 + ch, (ch * 3 % 16) << 4 | 2, 0x10 + ch, 0x81 + 17 * ch, 0x20 + ch,
             0x14 + 2 * (ch % 3)});
    }
    add(w, 0, 0, {0x16, 0x20, 0x26, 0x05, 0x17, 0x50, 0x27, 0x05, 0x18, 0xC0,
                  0x28, 0x01, 0x36, 0x02, 0x37, 0x22, 0x38, 0x22, 0x0E, 0x3F});
    add(w, 1999, 0, {0x21, 0x04, 0x0E, 0x20, 0x23, 0x36});
    add(w, 3001, 0, {0x0E, 0x35, 0x21, 0x14});
    return {"YM2413", &ym2413_ops, sizeof(ym2413), 3579545, 0, 31536, w};
}

// Channels of a YM2612 or an OPN: slow envelopes, feedback, the LFO where the chip has one.
void opnVoices(std::vector<Write>& w, int channels) {
    add(w, 0, 0, {0x22, 0x0B});
    for (int ch = 0; ch < channels; ++ch) {
        uint8_t port = static_cast<uint8_t>(ch / 3), c = static_cast<uint8_t>(ch % 3);
        add(w, 0, port,
            {0xB0 + c, 0x38 | (ch % 8), 0xB4 + c, 0xF7, 0xA4 + c, 0x20 + ch, 0xA0 + c,
             0x44 + 31 * ch});
        for (uint8_t op = 0; op < 4; ++op) {
            uint8_t r = static_cast<uint8_t>(c + 4 * op);
            add(w, 0, port,
                {0x30 + r, op + 1, 0x40 + r, op == 3 ? 0 : 24, 0x50 + r, 0x0C + 4 * op, 0x60 + r,
                 0x86, 0x70 + r, 0x04, 0x80 + r, 0x36});
        }
        w.push_back({0, 0, 0x28, static_cast<uint8_t>(0xF0 | (ch < 3 ? ch : ch + 1))});
    }
    add(w, 2222, 0, {0x28, 0x01, 0xA0, 0x55, 0x28, 0xF2, 0x28, 0x00});
}

ChipCase ym2612Case() {
    std::vector<Write> w;
    opnVoices(w, 6);
    return {"YM2612", &ym2612_ops, sizeof(ym2612), 7670453, 0, 18157, w};
}

// The YM2203 with its SSG: tones, noise and the envelope.
ChipCase ym2203Case() {
    std::vector<Write> w;
    opnVoices(w, 3);
    add(w, 0, 0, {0x00, 0x41, 0x01, 0x01, 0x06, 3, 0x07, 0x2E, 0x08, 0x10, 0x0B, 0x05, 0x0D, 0x0E});
    return {"YM2203", &opn_ops, sizeof(opn), 3993600, OPN_FLAGS(OPN_YM2203, 0), 18157, w};
}

// The YM2608: six FM channels with the LFO and stereo beside its SSG.
ChipCase ym2608Case() {
    std::vector<Write> w;
    opnVoices(w, 6);
    add(w, 0, 0, {0x00, 0x41, 0x01, 0x01, 0x07, 0x3E, 0x08, 0x0C});
    return {"YM2608", &opn_ops, sizeof(opn), 7987200, OPN_FLAGS(OPN_YM2608, 0), 18157, w};
}

// Names the case alone in messages, not its bytes.
void PrintTo(const ChipCase& c, std::ostream* os) {
    *os << c.name;
}

class RenderSplit : public testing::TestWithParam<ChipCase> {};

TEST_P(RenderSplit, PiecesOfAnyLengthPlayAsTheLongestCalls) {
    const ChipCase& c = GetParam();
    std::vector<chip_frame> whole = play(c, [](uint32_t left) { return left; });
    std::mt19937 random(20);
    std::uniform_int_distribution<uint32_t> length(1, 97);
    std::vector<chip_frame> pieces = play(c, [&](uint32_t) { return length(random); });
    size_t differ = 0, sounding = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        differ += whole[i] != pieces[i];
        sounding += i > 0 && whole[i] != whole[i - 1];
    }
    EXPECT_GT(sounding, kSamples / 10) << "the scenario plays";
    EXPECT_EQ(differ, 0u) << c.name << ": samples that depend on where the calls split";
}

INSTANTIATE_TEST_SUITE_P(EveryChip, RenderSplit,
                         testing::Values(sn76489Case(), ay8910Case(), nesApuCase(), sccCase(),
                                         ym2151Case(), ym2413Case(), ym2612Case(), ym2203Case(),
                                         ym2608Case()),
                         [](const testing::TestParamInfo<ChipCase>& info) {
                             std::string name;
                             for (char ch : info.param.name)
                                 if (std::isalnum(static_cast<unsigned char>(ch)))
                                     name += ch;
                             return name;
                         });

}  // namespace
