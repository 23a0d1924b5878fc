// The level meters read each voice's loudness from what the chips keep: a voice follows its
// volume register (silent at 0, full at the top), its envelope as it moves, and reads nothing
// while its channel is off.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chip_render.h"
#include "recorder.h"

extern "C" {
#include "meter_strip.h"
#include "meters.h"
}

namespace {

using Levels = std::vector<unsigned>;

template <typename Chip>
Levels read(unsigned (*meter)(const Chip*, uint8_t*), const Chip& chip) {
    uint8_t out[9] = {};
    unsigned n = meter(&chip, out);
    return Levels(out, out + n);
}

TEST(Meters, Sn76489FollowsEachAttenuation) {
    sn_synth sn{};
    sn_synth_ops.reset(&sn, 3579545, 0, ENGINE_RATE);
    EXPECT_EQ(read(meter_sn, sn), (Levels{0, 0, 0, 0})) << "all channels start off";
    for (uint8_t byte :
         {0x90, 0xB7, 0xDF, 0xF0})  // tone 0 full, tone 1 step 7, tone 2 off, noise full
        sn_synth_write(&sn, SN_PORT_DATA, 0, byte);
    EXPECT_EQ(read(meter_sn, sn), (Levels{15, 8, 0, 15}));
}

TEST(Meters, Ay8910FollowsVolumeMixerAndEnvelope) {
    struct Case {
        const char* name;
        bool ym;
        uint8_t mixer, a, b, c;
        Levels expected;
    } cases[] = {
        {"fixed volumes, tones only", false, 0x38, 15, 0, 9, {15, 0, 9, 0}},
        {"a tone off hides its volume", false, 0x39, 15, 4, 9, {0, 4, 9, 0}},
        {"noise takes its loudest channel", false, 0x0F, 3, 12, 9, {0, 0, 0, 12}},
        {"YM volumes read the same", true, 0x38, 15, 1, 0, {15, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ay8910 ay{};
        ay8910_ops.reset(&ay, 1789773, c.ym ? AY_FLAGS(AY_TYPE_YM2149, 0) : 0, ENGINE_RATE);
        ay8910_write(&ay, 0, 7, c.mixer);
        ay8910_write(&ay, 0, 8, c.a);
        ay8910_write(&ay, 0, 9, c.b);
        ay8910_write(&ay, 0, 10, c.c);
        EXPECT_EQ(read(meter_ay, ay), c.expected);
    }

    for (bool ym : {false, true}) {
        SCOPED_TRACE(ym ? "YM2149" : "AY-3-8910");
        ay8910 ay{};
        ay8910_ops.reset(&ay, 1789773, ym ? AY_FLAGS(AY_TYPE_YM2149, 0) : 0, ENGINE_RATE);
        ay8910_write(&ay, 0, 7, 0x3E);  // tone A only
        ay8910_write(&ay, 0, 8, 0x10);  // A follows the envelope
        ay8910_write(&ay, 0, 11, 0x00);
        ay8910_write(&ay, 0, 12, 0x10);  // a slow envelope: 4096 * 16 clocks, about 1/27 s a step
        ay8910_write(&ay, 0, 13, 0x09);  // falls once, then holds at 0
        EXPECT_EQ(read(meter_ay, ay)[0], 15u) << "a falling envelope starts at the top";
        renderChip(ay8910_ops, ay, ENGINE_RATE / 8);
        unsigned middle = read(meter_ay, ay)[0];
        EXPECT_GT(middle, 0u);
        EXPECT_LT(middle, 15u);
        renderChip(ay8910_ops, ay, ENGINE_RATE);
        EXPECT_EQ(read(meter_ay, ay)[0], 0u) << "and ends silent";
    }
}

TEST(Meters, NesApuVoicesFollowVolumeEnvelopeAndEnable) {
    nesapu apu{};
    nesapu_ops.reset(&apu, 1789773, 0, ENGINE_RATE);
    nesapu_write(&apu, 0, 0x15, 0x0F);
    const std::pair<uint8_t, uint8_t> writes[] = {
        {0x00, 0x3F}, {0x02, 0x80}, {0x03, 0x08},  // pulse 1: constant volume 15
        {0x04, 0x30}, {0x06, 0x80}, {0x07, 0x08},  // pulse 2: constant volume 0
        {0x08, 0x7F}, {0x0A, 0x80}, {0x0B, 0x08},  // triangle running
        {0x0C, 0x0F}, {0x0E, 0x04}, {0x0F, 0x08},  // noise on its envelope, slowest decay
        {0x12, 0x00}, {0x13, 0x10},                // DPCM: a 257-byte sample
        {0x15, 0x1F},                              // which starts when enabled
    };
    for (auto [reg, value] : writes)
        nesapu_write(&apu, 0, reg, value);
    renderChip(nesapu_ops, apu, ENGINE_RATE / 60);
    Levels now = read(meter_nes, apu);
    EXPECT_EQ(now[0], 15u);
    EXPECT_EQ(now[1], 0u);
    EXPECT_EQ(now[2], 15u);
    EXPECT_EQ(now[3], 15u) << "the envelope starts at the top";
    EXPECT_EQ(now[4], 15u);
    renderChip(nesapu_ops, apu, ENGINE_RATE / 2);
    unsigned decayed = read(meter_nes, apu)[3];
    EXPECT_LT(decayed, 15u) << "and falls";
    EXPECT_GT(decayed, 0u);

    // The meters hold what was heard for a frame or two of the APU's frame counter.
    nesapu_write(&apu, 0, 0x15, 0x00);
    renderChip(nesapu_ops, apu, ENGINE_RATE / 24);
    EXPECT_EQ(read(meter_nes, apu), (Levels{0, 0, 0, 0, 0})) << "disabled channels read nothing";
}

// A voice heard for a moment between two reads of the meters, a frame apart, shows at the
// second read although it is silent by then: a note cut by its volume, a triangle stopped by
// its linear counter, a one-byte DPCM sample, a jump written to the DAC.
TEST(Meters, NesApuVoicesShowWhatWasHeardSinceTheLastFrame) {
    using Writes = std::vector<std::pair<uint8_t, uint8_t>>;
    struct Case {
        const char* name;
        unsigned voice;
        Writes on, off;
        unsigned level;
    };
    const Case cases[] = {
        {"pulse 2", 1, {{0x04, 0xB9}, {0x06, 0x80}, {0x07, 0x08}}, {{0x04, 0xB0}}, 9},
        {"triangle", 2, {{0x08, 0x01}, {0x0A, 0x80}, {0x0B, 0x08}}, {}, 15},
        {"noise", 3, {{0x0C, 0x3C}, {0x0E, 0x04}, {0x0F, 0x08}}, {{0x0C, 0x30}}, 12},
        {"DPCM", 4, {{0x10, 0x0F}, {0x12, 0x00}, {0x13, 0x00}, {0x15, 0x1F}}, {}, 15},
        {"DAC jump", 4, {{0x11, 0x7F}}, {}, 15},
    };
    const uint32_t frame = ENGINE_RATE / 60;
    for (const Case& c : cases) {
        nesapu apu{};
        nesapu_ops.reset(&apu, 1789773, 0, ENGINE_RATE);
        renderChip(nesapu_ops, apu, frame);
        for (auto [reg, value] : c.on)
            nesapu_write(&apu, 0, reg, value);
        renderChip(nesapu_ops, apu, frame / 8);
        for (auto [reg, value] : c.off)
            nesapu_write(&apu, 0, reg, value);
        renderChip(nesapu_ops, apu, frame - frame / 8);
        Levels want(5, 0);
        want[c.voice] = c.level;
        EXPECT_EQ(read(meter_nes, apu), want) << c.name;
    }
}

TEST(Meters, SccVoicesFollowVolumeAndEnableMask) {
    scc chip{};
    scc_ops.reset(&chip, 1789773, 0, ENGINE_RATE);
    const uint8_t volumes[5] = {15, 7, 0, 15, 3};
    for (uint8_t i = 0; i < 5; i++)
        scc_write(&chip, SCC_PORT_VOLUME, i, volumes[i]);
    EXPECT_EQ(read(meter_scc, chip), (Levels{0, 0, 0, 0, 0})) << "nothing enabled";
    scc_write(&chip, SCC_PORT_ENABLE, 0, 0x17);  // all but the fourth
    EXPECT_EQ(read(meter_scc, chip), (Levels{15, 7, 0, 0, 3}));
}

// A YM2151 channel reads its loudest carrier, one step per 6 dB of envelope and total level;
// modulators do not count, and a released channel falls to nothing.
TEST(Meters, Ym2151ChannelsFollowTheirLoudestCarrier) {
    auto chip = std::make_unique<ym2151>();
    ym2151_ops.reset(chip.get(), 3579545, 0, ENGINE_RATE);
    auto write = [&](int reg, int v) {
        ym2151_write(chip.get(), 0, static_cast<uint8_t>(reg), static_cast<uint8_t>(v));
    };
    EXPECT_EQ(read(meter_ym2151, *chip), (Levels{0, 0, 0, 0, 0, 0, 0, 0})) << "all start off";
    for (int ch = 0; ch < 3; ch++) {
        write(0x20 + ch, 0xC0 | (ch == 2 ? 7 : 4));  // C1 and C2 carry; or all four
        for (int op = 0; op < 4; op++) {
            write(0x80 + op * 8 + ch, 31);    // instant attack
            write(0xE0 + op * 8 + ch, 0x0F);  // quick release
            write(0x60 + op * 8 + ch, 127);   // silent unless set below
        }
        write(0x08, 0x78 | ch);
    }
    write(0x60 + 0 * 8 + 0, 0);   // channel 1: M1 loud, but a modulator
    write(0x60 + 3 * 8 + 0, 24);  // C2 at 18 dB: three steps down
    write(0x60 + 2 * 8 + 1, 8);   // channel 2: C1 at 6 dB
    write(0x60 + 0 * 8 + 2, 0);   // channel 3: M1 is a carrier in connection 7
    renderChip(ym2151_ops, *chip, 64);
    EXPECT_EQ(read(meter_ym2151, *chip), (Levels{12, 14, 15, 0, 0, 0, 0, 0}));
    write(0x08, 0x00);
    renderChip(ym2151_ops, *chip, ENGINE_RATE / 10);
    EXPECT_EQ(read(meter_ym2151, *chip), (Levels{0, 14, 15, 0, 0, 0, 0, 0}))
        << "channel 1 released";
}

// A YM2413 channel reads its volume less its carrier's envelope; in rhythm mode the last three
// read the drums, the hi-hat and tom by the volume in the instrument nibble.
TEST(Meters, Ym2413VoicesFollowVolumeEnvelopeAndDrums) {
    ym2413 chip{};
    ym2413_ops.reset(&chip, 3579545, 0, ENGINE_RATE);
    EXPECT_EQ(read(meter_opll, chip), Levels(9, 0)) << "nothing keyed";
    ym2413_write(&chip, 0, 0x30, 0x10);  // violin, full volume
    ym2413_write(&chip, 0, 0x31, 0x16);  // violin at 18 dB down
    ym2413_write(&chip, 0, 0x20, 0x18);
    ym2413_write(&chip, 0, 0x21, 0x18);
    renderChip(ym2413_ops, chip, ENGINE_RATE / 2);
    // The violin holds 3 dB down (sustain level 1).
    EXPECT_EQ(read(meter_opll, chip), (Levels{14, 8, 0, 0, 0, 0, 0, 0, 0}));
    ym2413_write(&chip, 0, 0x20, 0x08);  // key off: the release falls
    renderChip(ym2413_ops, chip, ENGINE_RATE / 4);
    unsigned released = read(meter_opll, chip)[0];
    EXPECT_LT(released, 15u);

    ym2413_write(&chip, 0, 0x37, 0x3F);  // hi-hat 9 dB down, snare silent
    ym2413_write(&chip, 0, 0x38, 0xF0);  // tom silent, cymbal full
    ym2413_write(&chip, 0, 0x0E, 0x23);  // rhythm: hi-hat and cymbal
    renderChip(ym2413_ops, chip, 100);
    Levels drums = read(meter_opll, chip);
    EXPECT_EQ(drums[6], 0u);
    EXPECT_NEAR(drums[7], 12u, 1);
    EXPECT_NEAR(drums[8], 15u, 1);
}

// A YM2612 channel reads as loud as its loudest carrier (envelope and total level), the
// modulators not counted; the sixth follows the DAC's swing while that plays; a channel panned
// nowhere reads nothing. Through the engine, six voices after the SN76489's four.
TEST(Meters, Ym2612ChannelsFollowTheirCarriersAndTheDac) {
    auto e = std::make_unique<engine>();
    e->chips = VGM_HAS(VGM_SN76489) | VGM_HAS(VGM_YM2612);
    sn_synth_ops.reset(&e->sn[0], 3579545, 0, ENGINE_RATE);
    ym2612* ym = &e->ym2612;
    ym2612_ops.reset(ym, 7670453, 0, ENGINE_RATE);
    auto w = [&](uint8_t port, uint8_t reg, uint8_t v) { ym2612_ops.write(ym, port, reg, v); };
    // Channel 1, algorithm 0: operator 4 (slot +C) carries at total level 24 (18 dB down),
    // operator 1 modulates at full level. Channel 2, algorithm 7: operator 2 (slot +8) at
    // full level. Channel 4 keyed like channel 2 but panned nowhere.
    for (uint8_t port : {0, 1}) {
        for (uint8_t ch : {0, 1}) {
            w(port, static_cast<uint8_t>(0xB0 + ch), ch ? 7 : 0);
            for (uint8_t slot = 0; slot < 16; slot += 4) {
                w(port, static_cast<uint8_t>(0x40 + slot + ch), 127);
                w(port, static_cast<uint8_t>(0x50 + slot + ch), 0x1F);
            }
        }
    }
    w(0, 0x40 + 0xC, 24);
    w(0, 0x40 + 0x0, 0);
    w(0, 0x40 + 0x8 + 1, 0);
    w(1, 0x40 + 0x8, 0);
    w(1, 0xB4, 0x00);
    w(0, 0x28, 0xF0);
    w(0, 0x28, 0xF1);
    w(0, 0x28, 0xF4);
    EXPECT_EQ(read(meter_ym2612, *ym), (Levels{7, 15, 0, 0, 0, 0}));
    w(0, 0x2B, 0x80);
    w(0, 0x2A, 0x00);  // the DAC at its lowest: the largest swing
    uint8_t out[16];
    unsigned n = meter_engine(e.get(), out, 16);
    EXPECT_EQ(Levels(out, out + n), (Levels{0, 0, 0, 0, METER_GAP, 7, 15, 0, 0, 0, 15}));
}

// The OPN chips show the FM channels they have (the YM2610's second, third, fifth and sixth),
// a gap, then their SSG's tones and noise.
TEST(Meters, OpnChannelsThenTheirSsg) {
    for (int kind : {OPN_YM2203, OPN_YM2610}) {
        opn chip{};
        opn_ops.reset(&chip, 4000000, OPN_FLAGS(kind, 0), ENGINE_RATE);
        auto w = [&](uint8_t port, uint8_t reg, uint8_t v) { opn_ops.write(&chip, port, reg, v); };
        // Channel 2 (algorithm 7, operator 1 at full level) and the fifth where there is one.
        for (uint8_t port : {0, 1}) {
            w(port, 0xB1, 7);
            for (uint8_t slot = 0; slot < 16; slot += 4) {
                w(port, static_cast<uint8_t>(0x40 + slot + 1), slot == 0 ? 0 : 127);
                w(port, static_cast<uint8_t>(0x50 + slot + 1), 0x1F);
            }
        }
        w(0, 0x28, 0xF1);
        w(0, 0x28, 0xF5);
        w(0, 0x07, 0x3E);  // SSG tone A at volume 12
        w(0, 0x08, 12);
        uint8_t out[11] = {};
        const unsigned n = meter_opn(&chip, out);
        const Levels want = kind == OPN_YM2203 ? Levels{0, 15, 0, METER_GAP, 12, 0, 0, 0}
                                               : Levels{15, 0, 15, 0, METER_GAP, 12, 0, 0, 0};
        EXPECT_EQ(Levels(out, out + n), want) << kind;
    }
}

TEST(Meters, GameBoyReadsTheWrittenVolumesOfRunningChannels) {
    PortRecorder rec;
    sound_port port = rec.port();
    dmg_map map{};
    dmg_reset(&map, &port);
    const std::pair<uint8_t, uint8_t> writes[] = {
        {DMG_NR52, 0x80}, {DMG_NR12, 0xF3},  // square 1: envelope from 15
        {DMG_NR22, 0x08},                    // square 2: converter on, volume 0 rising
        {DMG_NR30, 0x80}, {DMG_NR32, 0x40},  // wave at half
        {DMG_NR42, 0x70},                    // noise at 7
    };
    for (auto [reg, value] : writes)
        dmg_write(&map, reg, value);
    uint8_t out[4];
    ASSERT_EQ(meter_dmg(&map, 0x0F, out), 4u);
    EXPECT_EQ(Levels(out, out + 4), (Levels{15, 0, 8, 7}));
    meter_dmg(&map, 0x05, out);  // squares 2 and noise have stopped
    EXPECT_EQ(Levels(out, out + 4), (Levels{15, 0, 8, 0}));
    const std::pair<uint8_t, unsigned> wave[] = {{0x00, 0}, {0x20, 15}, {0x60, 4}};
    for (auto [nr32, level] : wave) {
        dmg_write(&map, DMG_NR32, nr32);
        meter_dmg(&map, 0x0F, out);
        EXPECT_EQ(out[2], level) << "NR32 " << unsigned(nr32);
    }
    dmg_write(&map, DMG_NR30, 0x00);
    meter_dmg(&map, 0x0F, out);
    EXPECT_EQ(out[2], 0u) << "wave converter off";
    dmg_write(&map, DMG_NR52, 0x00);
    meter_dmg(&map, 0x0F, out);
    EXPECT_EQ(Levels(out, out + 4), (Levels{0, 0, 0, 0})) << "sound off";
}

TEST(Meters, EngineListsItsChipsWithinTheRoom) {
    auto e = std::make_unique<engine>();
    e->chips = VGM_HAS(VGM_SN76489) | VGM_HAS(VGM_SCC);
    sn_synth_ops.reset(&e->sn[0], 3579545, 0, ENGINE_RATE);
    scc_ops.reset(&e->scc[0], 1789773, 0, ENGINE_RATE);
    sn_synth_write(&e->sn[0], SN_PORT_DATA, 0, 0x90);
    scc_write(&e->scc[0], SCC_PORT_VOLUME, 4, 9);
    scc_write(&e->scc[0], SCC_PORT_ENABLE, 0, 0x1F);
    const unsigned gap = METER_GAP;
    struct Case {
        unsigned room;
        Levels expected;
    } cases[] = {
        {16, {15, 0, 0, 0, gap, 0, 0, 0, 0, 9}},
        {9, {15, 0, 0, 0}},  // the second chip does not fit whole
        {2, {15, 0}},        // nor the first: its first voices
    };
    for (const Case& c : cases) {
        uint8_t out[16];
        unsigned n = meter_engine(e.get(), out, c.room);
        EXPECT_EQ(Levels(out, out + n), c.expected) << "room " << c.room;
    }
}

// The narrow meters, for sets of voices too many for a cell each: the voices of each chip, a
// gap between two chips.
std::vector<uint8_t> voiceSet(std::initializer_list<unsigned> chips) {
    std::vector<uint8_t> levels;
    for (unsigned voices : chips) {
        if (!levels.empty())
            levels.push_back(METER_GAP);
        levels.insert(levels.end(), voices, 0);
    }
    return levels;
}

constexpr unsigned kStripTiles = 11;

// The strip's pixel (0 blank, else the ink) at x, y.
struct Strip {
    uint32_t words[kStripTiles * 8] = {};
    unsigned at(unsigned x, unsigned y) const {
        return (words[(x / 8) * 8 + y] >> (4 * (x % 8))) & 15u;
    }
};

// The meters as the menu draws a set too large for a cell a voice: two voices a tile (each
// level in the tile of its pair's states) while they fit, the strip of narrow columns beyond.
Strip draw(const std::vector<uint8_t>& levels) {
    Strip s;
    const unsigned count = static_cast<unsigned>(levels.size());
    if (count > 2 * kStripTiles) {
        meter_strip_draw(levels.data(), count, meter_strip_width(levels.data(), count, kStripTiles),
                         s.words, kStripTiles);
        return s;
    }
    auto state = [&](unsigned i) {
        return i < count ? meter_pair_state(meter_cell(levels[i])) : 0u;
    };
    for (unsigned t = 0; t < kStripTiles; ++t)
        meter_pair_tile(state(2 * t), state(2 * t + 1), s.words + 8 * t);
    return s;
}

// The columns a drawing shows in its base row, as runs of x (first, one past the last).
std::vector<std::pair<unsigned, unsigned>> baseRuns(const Strip& s) {
    std::vector<std::pair<unsigned, unsigned>> runs;
    for (unsigned x = 0; x < kStripTiles * 8; ++x) {
        if (s.at(x, METER_BAR_ROWS - 1) == 0)
            continue;
        if (runs.empty() || runs.back().second != x)
            runs.push_back({x, x + 1});
        else
            runs.back().second = x + 1;
    }
    return runs;
}

// Every voice of a set shows a column of its own (the silent ones a dim base), and a voice that
// sounds lights its own column alone, taller as it is louder: from the largest set the player
// plays (the Game Boy, two each of the SN76489, AY-3-8910, SCC and NES APU: 40 voices and 8
// gaps, all of the 88 pixels, in the strip) to an MSX one (two voices a tile).
TEST(MeterStrip, EveryVoiceHasAColumnAndASoundingVoiceLightsItsOwn) {
    struct Case {
        const char* name;
        std::vector<uint8_t> levels;
        unsigned bar;  // pixels
    } cases[] = {
        {"largest", voiceSet({4, 4, 4, 4, 4, 5, 5, 5, 5}), 1},
        {"Game Boy, SN76489, AY, SCC, YM2413", voiceSet({4, 4, 4, 5, 9}), 2},
        {"MSX: AY, SCC, YM2413", voiceSet({4, 5, 9}), 3},
        {"YM2413 and SN76489", voiceSet({4, 9}), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned count = static_cast<unsigned>(c.levels.size());
        const auto runs = baseRuns(draw(c.levels));
        std::vector<unsigned> voices;  // the index in levels of each voice
        for (unsigned i = 0; i < count; ++i)
            if (c.levels[i] != METER_GAP)
                voices.push_back(i);
        ASSERT_EQ(runs.size(), voices.size()) << "a column per voice, apart from the others";
        for (const auto& run : runs)
            EXPECT_EQ(run.second - run.first, c.bar);
        for (std::size_t v = 0; v < voices.size(); ++v) {
            unsigned lastHeight = 0;
            for (uint8_t level : {1, 8, 15}) {
                std::vector<uint8_t> levels = c.levels;
                levels[voices[v]] = level;
                const Strip s = draw(levels);
                // Lit pixels: in the voice's own columns only, each column lit from the base
                // row up to the same height.
                unsigned height = 0;
                for (unsigned x = 0; x < kStripTiles * 8; ++x) {
                    const bool own = x >= runs[v].first && x < runs[v].second;
                    unsigned lit = 0;
                    for (unsigned y = 0; y < 8; ++y)
                        lit += s.at(x, y) == METER_INK_LIT;
                    if (!own) {
                        ASSERT_EQ(lit, 0u) << "voice " << v << " lights x " << x;
                        continue;
                    }
                    for (unsigned y = 0; y < 8; ++y)
                        ASSERT_EQ(s.at(x, y) == METER_INK_LIT,
                                  y < METER_BAR_ROWS && y + lit >= METER_BAR_ROWS)
                            << "voice " << v << " level " << +level << " x " << x << " y " << y;
                    if (height != 0) {
                        ASSERT_EQ(lit, height) << "voice " << v << " x " << x;
                    }
                    height = lit;
                }
                EXPECT_GT(height, lastHeight) << "voice " << v << " level " << +level;
                lastHeight = height;
            }
            EXPECT_EQ(lastHeight, METER_BAR_ROWS) << "a full voice fills the column";
        }
    }
}

}  // namespace
