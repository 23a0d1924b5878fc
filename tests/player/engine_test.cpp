// The engine that renders a tune's software chips for Direct Sound: each write takes effect at
// its own output sample, the tune's clock maps onto the output rate without drift, and the
// header picks the chips, their pairs and the volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "vgm_fixture.h"

extern "C" {
#include "engine.h"
}

namespace {

// Output sample of tune sample `due`, straight from the rates: 2^24 / sample_cycles Hz against
// 44,100 Hz.
uint32_t exactPosition(uint32_t due, uint32_t sampleCycles = ENGINE_SAMPLE_CYCLES) {
    return static_cast<uint32_t>((uint64_t{due} << 24) /
                                 (uint64_t{VGM_SAMPLE_RATE} * sampleCycles));
}

struct Rendered {
    std::vector<int8_t> left, right;
};

// Starts `file` on a fresh engine at rate `rate` (an index of engine_rates) and renders
// `buffers` buffers.
Rendered render(engine& e, const Bytes& file, uint32_t buffers, uint32_t rate = 0) {
    vgm_info info;
    EXPECT_EQ(vgm_read_info(file.data(), static_cast<uint32_t>(file.size()), &info), 0);
    engine_start_at(&e, file.data(), &info, rate);
    const uint32_t frame = e.frame_samples;
    Rendered r;
    r.left.resize(buffers * frame);
    r.right.resize(buffers * frame);
    for (uint32_t b = 0; b < buffers; ++b) {
        engine_render(&e, &r.left[b * frame], &r.right[b * frame]);
    }
    return r;
}

void waitSamples(Bytes& c, uint32_t samples) {
    while (samples > 0) {
        const uint32_t n = std::min<uint32_t>(samples, 0xFFFF);
        c.insert(c.end(), {0x61, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
        samples -= n;
    }
}

TEST(EngineClock, OutputPositionsAreExactOverAnyLengthAtEveryRate) {
    for (uint32_t rate = 0; rate < ENGINE_RATE_COUNT; ++rate) {
        auto e = std::make_unique<engine>();
        render(*e, makeVgm({0x66}, Chip::Sn), 0, rate);
        const uint32_t cycles = engine_rates[rate].sample_cycles;
        uint32_t due = 0;
        for (uint32_t step : {1u, 1u, 7u, 735u, 882u, 65535u, 65536u, 200000u, 10000000u, 1u,
                              44100u * 3600u, 123457u, 0u, 44100u * 3600u * 20u}) {
            due += step;
            ASSERT_EQ(engine_output_position(e.get(), due), exactPosition(due, cycles))
                << "at " << due << ", " << engine_rates[rate].hz << " Hz";
        }
    }
}

// A tone switched on at tune sample `on` and off 1,000 samples later: the output is silent
// before exactly the sample the rates give for `on` and from the one for the end, and sounds
// between them, wherever these fall in a buffer and however late in the tune. (A sample where
// the square flips halfway averages to zero, so the first or last may be silent.)
TEST(EngineClock, WritesTakeEffectAtTheirOwnSampleAtEveryRate) {
    auto e = std::make_unique<engine>();
    for (uint32_t rate = 0; rate < ENGINE_RATE_COUNT; ++rate) {
        const uint32_t cycles = engine_rates[rate].sample_cycles;
        const uint32_t frame = engine_rates[rate].frame_samples;
        for (uint32_t on : {0u, 1u, 737u, 738u, 739u, 5000u, 44100u * 600u + 3u}) {
            Bytes c = {0x50, 0x8C, 0x50, 0x06, 0x50, 0x9F};  // tone 0: period 0x6C, silent
            waitSamples(c, on);
            c.insert(c.end(), {0x50, 0x90});  // loudest
            waitSamples(c, 1000);
            c.insert(c.end(), {0x50, 0x9F, 0x61, 0x10, 0x00, 0x66});
            const uint32_t from = exactPosition(on, cycles), to = exactPosition(on + 1000, cycles);
            const Rendered r = render(*e, makeVgm(c, Chip::Sn), to / frame + 2, rate);
            const auto sounding = [&](uint32_t i) { return r.left[i] != 0 || r.right[i] != 0; };
            uint32_t first = 0;
            while (first < r.left.size() && !sounding(first))
                ++first;
            uint32_t end = static_cast<uint32_t>(r.left.size());
            while (end > first && !sounding(end - 1))
                --end;
            EXPECT_GE(first, from) << "on at " << on;
            EXPECT_LE(first, from + 1) << "on at " << on;
            EXPECT_LE(end, to) << "on at " << on;
            EXPECT_GE(end, to - 1) << "on at " << on;
        }
    }
}

// Two of every chip from the header: each write reaches the chip it names.
TEST(EngineChips, TheHeaderPicksTheChipsAndWritesReachTheirOwn) {
    auto e = std::make_unique<engine>();
    Bytes c = {0x50, 0x91, 0x30, 0x93,              // SN76489 1 and 2: tone 0 attenuation
               0xA0, 0x08, 0x05, 0xA0, 0x88, 0x06,  // AY 1 and 2: volume A
               0xB4, 0x00, 0x11, 0xB4, 0x80, 0x12,  // NES APU 1 and 2: pulse 1 control
               0xD2, 0x02, 0x00, 0x07, 0xD2, 0x82, 0x00, 0x08,  // SCC 1 and 2: volume 1
               0x61, 0x10, 0x00, 0x66};
    render(*e, makeVgm(c, Chip::Soft), 1);
    EXPECT_EQ(e->chips, VGM_HAS(VGM_SN76489) | VGM_HAS(VGM_SN76489_2) | VGM_HAS(VGM_AY8910) |
                            VGM_HAS(VGM_AY8910_2) | VGM_HAS(VGM_NESAPU) | VGM_HAS(VGM_NESAPU_2) |
                            VGM_HAS(VGM_SCC) | VGM_HAS(VGM_SCC_2));
    EXPECT_EQ(e->sn[0].atten[0], 1);
    EXPECT_EQ(e->sn[1].atten[0], 3);
    EXPECT_EQ(e->ay[0].regs[8], 5);
    EXPECT_EQ(e->ay[1].regs[8], 6);
    EXPECT_EQ(e->nes[0].pulse[0].regs[0], 0x11);
    EXPECT_EQ(e->nes[1].pulse[0].regs[0], 0x12);
    EXPECT_EQ(e->scc[0].ch[0].volume, 7);
    EXPECT_EQ(e->scc[1].ch[0].volume, 8);
}

// A YM2413 tune (a VRC7 by bit 31 of the clock) plays on the engine's YM2413, which sounds.
TEST(EngineChips, Ym2413TunesPlayOnTheirChip) {
    for (bool vrc7 : {false, true}) {
        auto e = std::make_unique<engine>();
        Bytes c = {0x51, 0x30, 0x10, 0x51, 0x10, 0x20, 0x51, 0x20, 0x19};  // violin, key on
        waitSamples(c, 4410);
        c.push_back(0x66);
        Bytes file = makeVgm(c, Chip::Opll);
        if (vrc7)
            putU32(file, 0x10, 0x80000000u | 3579545);
        Rendered r = render(*e, file, 6);
        EXPECT_EQ(e->chips, VGM_HAS(VGM_YM2413));
        EXPECT_EQ(e->opll.vrc7, vrc7);
        EXPECT_EQ(e->opll.ch[0].instrument, 1);
        EXPECT_GT(*std::max_element(r.left.begin(), r.left.end()), 10) << vrc7;
        EXPECT_EQ(r.left, r.right);
    }
}

// The DPCM data stays where the tune holds it (in ROM on the GBA): the NES APU reads it there.
TEST(EngineChips, DpcmBlocksAreReadWhereTheyLie) {
    auto e = std::make_unique<engine>();
    Bytes c = {0x67, 0x66, 0xC2, 6, 0, 0,    0,    0x00, 0xC0, 1, 2,    3,    4,    0x67,
               0x66, 0xC2, 4,    0, 0, 0x80, 0x40, 0xC0, 9,    9, 0x61, 0x10, 0x00, 0x66};
    Bytes file = makeVgm(c, Chip::Soft);
    render(*e, file, 1);
    ASSERT_EQ(e->nes[0].block_count, 1);
    EXPECT_EQ(e->nes[0].blocks[0].data, file.data() + 0x100 + 9);
    EXPECT_EQ(e->nes[0].blocks[0].last, 3u);  // four bytes
    EXPECT_EQ(e->nes[0].blocks[0].address, 0xC000);
    ASSERT_EQ(e->nes[1].block_count, 1);  // bit 31 of the size: the second chip's
    EXPECT_EQ(e->nes[1].blocks[0].address, 0xC040);
    EXPECT_EQ(e->nes[1].blocks[0].data, file.data() + 0x100 + 22);
}

// The header's volume modifier: 0x20 doubles the output, 0xE0 (-32) halves it.
TEST(EngineChips, TheVolumeModifierScalesTheOutput) {
    auto e = std::make_unique<engine>();
    const Bytes c = {0x50, 0x8C, 0x50, 0x06, 0x50, 0x94, 0x61, 0x00, 0x10, 0x66};
    auto peak = [&](uint8_t modifier) {
        Bytes file = makeVgm(c, Chip::Sn);
        file[0x7C] = modifier;
        const Rendered r = render(*e, file, 4);
        int p = 0;
        for (int8_t v : r.left)
            p = std::max(p, std::abs(int{v}));
        return p;
    };
    const int plain = peak(0x00);
    ASSERT_GT(plain, 10);
    EXPECT_NEAR(peak(0x20), 2 * plain, 1);
    EXPECT_NEAR(peak(0xE0), plain / 2.0, 1);
}

}  // namespace

namespace {

// Each chip is reset at its own clock: the second of a pair at the one a 1.70 extra header
// gives it, and a clock no machine used at the nearest end of its row's range.
TEST(EngineChips, EachChipRunsAtItsOwnSaneClock) {
    Bytes pair = makeVgm({0x66}, Chip::None);
    putU32(pair, 0x08, 0x170);
    putU32(pair, 0x0C, 0x40000000u | 3579545);
    putU32(pair, 0xBC, 0xC0 - 0xBC);
    putU32(pair, 0xC0, 0x0C);         // the extra header's size
    putU32(pair, 0xC4, 0xCC - 0xC4);  // its chip clocks
    pair[0xCC] = 1;                   // one: the SN76489's (row 0) second chip
    pair[0xCD] = 0;
    putU32(pair, 0xCE, 4000000);
    auto e = std::make_unique<engine>();
    render(*e, pair, 0);
    EXPECT_EQ(e->sn[0].unit, chip_time_unit(3579545, e->rate_hz));
    EXPECT_EQ(e->sn[1].unit, chip_time_unit(4000000, e->rate_hz));

    Bytes absurd = makeVgm({0x66}, Chip::Sn);
    putU32(absurd, 0x0C, 0x3FFFFFFF);
    render(*e, absurd, 0);
    EXPECT_EQ(e->sn[0].unit,
              chip_time_unit(vgm_row_of(VGM_SN76489)->clock_max, e->rate_hz));
}

}  // namespace
