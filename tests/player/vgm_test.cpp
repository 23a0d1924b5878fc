// The VGM header reader and the command interpreter: which commands reach the chips, when,
// and which bytes are skipped by their documented lengths.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "recorder.h"
#include "vgm_fixture.h"

extern "C" {
#include "chipnames.h"
}

namespace {

struct Played {
    std::vector<Event> writes;
    std::vector<Event> all;
    vgm_state state;
    uint32_t now;
};

// Reads the tune's header and starts `p` on it, its writes going to `rec`; a header that cannot
// be read fails the test and leaves `p` idle.
void startRecorded(const Bytes& file, vgm_player& p, VgmRecorder& rec) {
    vgm_init(&p);
    vgm_info info;
    ASSERT_EQ(vgm_read_info(file.data(), static_cast<uint32_t>(file.size()), &info), 0);
    rec.player = &p;
    vgm_output out = rec.output();
    vgm_start(&p, file.data(), &info, &out);
}

Played play(const Bytes& file, uint32_t step = 1u << 20, uint32_t limit = 1u << 24) {
    vgm_player p;
    VgmRecorder rec;
    startRecorded(file, p, rec);
    for (uint32_t t = 0; t < limit && vgm_active(&p); t += step)
        vgm_advance(&p, step, UINT32_MAX);
    return {rec.writes(), rec.events, p.state, p.now};
}

// Operand bytes are 0x66 (the end command): a command skipped by too few bytes ends the tune
// before the write that follows, one skipped by too many loses that write.
const uint8_t F = 0x66;

struct CommandCase {
    const char* what;
    Chip chip;
    Bytes commands;
    std::vector<Event> expected;
    vgm_state end = VGM_ENDED;
};

// A case's description as a test name: its words run together, each capitalised.
std::string testName(const char* what) {
    std::string name;
    bool wordStart = true;
    for (const char* c = what; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name +=
                wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
            wordStart = false;
        } else {
            wordStart = true;
        }
    }
    return name;
}

class Commands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(Commands, ReachTheChipsAtTheirTime) {
    const CommandCase& c = GetParam();
    Played r = play(makeVgm(c.commands, c.chip));
    EXPECT_EQ(r.writes, c.expected) << c.what;
    EXPECT_EQ(r.state, c.end) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Commands,
    ::testing::Values(
        CommandCase{"DMG write", Chip::Dmg, {0xB3, 0x12, 0x34, 0x66}, {{'g', 0x12, 0x34, 0}}},
        CommandCase{
            "waits add up",
            Chip::Dmg,
            {0x61, 0x10, 0x00, 0xB3, 0,    1,    0x62, 0xB3, 0,    2,    0x63, 0xB3, 0, 3,
             0x70, 0xB3, 0,    4,    0x7F, 0xB3, 0,    5,    0x80, 0x8F, 0xB3, 0,    6, 0x66},
            {{'g', 0, 1, 16},
             {'g', 0, 2, 751},
             {'g', 0, 3, 1633},
             {'g', 0, 4, 1634},
             {'g', 0, 5, 1650},
             {'g', 0, 6, 1665}}},
        CommandCase{"second DMG chip ignored",
                    Chip::Dmg,
                    {0xB3, 0x80, 0x11, 0xB3, 0x05, 0x22, 0x66},
                    {{'g', 0x05, 0x22, 0}}},
        CommandCase{"SN76489 commands ignored in a DMG tune",
                    Chip::Dmg,
                    {0x50, 0x9F, 0x4F, 0xFF, 0xB3, 1, 2, 0x66},
                    {{'g', 1, 2, 0}}},
        CommandCase{"SN76489 and Game Gear stereo",
                    Chip::Sn,
                    {0x50, 0x9F, 0x4F, 0xF0, 0xB3, 1, 1, 0x30, 0x9F, 0x66},
                    {{'s', 0, 0x9F, 0}, {'s', 1, 0xF0, 0}}},
        CommandCase{
            "software chips and their second chips",
            Chip::Soft,
            {0x50, 1,    0x30, 2,    0x4F, 3,    0x3F, 4, 0x61, 5,    0,    0xA0, 0x05, 6,    0xA0,
             0x85, 7,    0xB4, 0x15, 8,    0xB4, 0x95, 9, 0xD2, 0x01, 0x02, 10,   0xD2, 0x83, 0x04,
             11,   0xB3, 1,    1,    0x67, 0x66, 0xC2, 3, 0,    0,    0x80, 0,    0x40, 0xAA, 0x66},
            {{'s', 0, 1, 0},
             {'S', 0, 2, 0},
             {'s', 1, 3, 0},
             {'S', 1, 4, 0},
             {'a', 5, 6, 5},
             {'A', 5, 7, 5},
             {'n', 0x15, 8, 5},
             {'N', 0x15, 9, 5},
             {'k', 0x102, 10, 5},
             {'K', 0x304, 11, 5},
             {'b', 0x1C2, 3, 5}}},
        CommandCase{"YM2151 writes; none for a second one",
                    Chip::Opm,
                    {0x54, 0x08, 0x78, 0xA4, 0x08, 0x01, 0x61, 2, 0, 0x54, 0x28, 0x4A, 0x66},
                    {{'y', 0x08, 0x78, 0}, {'y', 0x28, 0x4A, 2}}},
        CommandCase{"YM2413 writes and no second YM2413",
                    Chip::Opll,
                    {0x51, 0x30, 0x15, 0xA1, 0x30, 0x16, 0x51, 0x0E, 0x20, 0x66},
                    {{'l', 0x30, 0x15, 0}, {'l', 0x0E, 0x20, 0}}},
        CommandCase{"Mega Drive: the YM2612's two ports beside the SN76489; no second YM2612",
                    Chip::MegaDrive,
                    {0x52, 0x28, 0xF0, 0x53, 0xB4, 0xC0, 0xA2, 0x28, 0xF1, 0x50, 0x9F, 0x66},
                    {{'f', 0x028, 0xF0, 0}, {'f', 0x1B4, 0xC0, 0}, {'s', 0, 0x9F, 0}}},
        CommandCase{"YM2203 writes; none for a second one",
                    Chip::Opn,
                    {0x55, 0x07, 0x38, 0xA5, 0x28, 0xF1, 0x55, 0x28, 0xF0, 0x66},
                    {{'o', 0x007, 0x38, 0}, {'o', 0x028, 0xF0, 0}}},
        CommandCase{"YM2608's two ports, its ADPCM samples' block skipped",
                    Chip::Opna,
                    {0x67, 0x66, 0x81, 4,    0,    0,    0,    F,    F,    F,   F,
                     0x56, 0x28, 0xF0, 0x57, 0xB4, 0xC0, 0xA6, 0x28, 0xF1, 0x66},
                    {{'b', 0x81, 4, 0}, {'p', 0x028, 0xF0, 0}, {'p', 0x1B4, 0xC0, 0}}},
        CommandCase{
            "YM2610's two ports between its ADPCM blocks",
            Chip::Opnb,
            {0x67, 0x66, 0x82, 2, 0, 0, 0, F,    F,    0x58, 0x28, 0xF1, 0x67, 0x66, 0x83,
             3,    0,    0,    0, F, F, F, 0x59, 0xA1, 0x44, 0xA8, 0x28, 0xF2, 0x66},
            {{'b', 0x82, 2, 0}, {'q', 0x028, 0xF1, 0}, {'b', 0x83, 3, 0}, {'q', 0x1A1, 0x44, 0}}},
        CommandCase{"other chips skipped by their lengths",
                    Chip::Dmg,
                    {0x30, F,    0x3F, F, 0x40, F,    F, 0x4E, F, F, 0x51, F,    F, 0x5F, F,
                     F,    0xA0, F,    F, 0xBF, F,    F, 0xC0, F, F, F,    0xDF, F, F,    F,
                     0xE0, F,    F,    F, F,    0xFF, F, F,    F, F, 0xB3, 1,    7, 0x66},
                    {{'g', 1, 7, 0}}},
        CommandCase{"streams and blocks skipped by their lengths",
                    Chip::Dmg,
                    {0x68, F,    F,    F,    F, F, F, F,    F, F,    F, F,    0x90, F,    F,
                     F,    F,    0x91, F,    F, F, F, 0x92, F, F,    F, F,    F,    0x93, F,
                     F,    F,    F,    F,    F, F, F, F,    F, 0x94, F, 0x95, F,    F,    F,
                     F,    0x67, 0x66, 0x00, 3, 0, 0, 0,    F, F,    F, 0xB3, 1,    7,    0x66},
                    {{'b', 0, 3, 0}, {'g', 1, 7, 0}}},
        CommandCase{"a byte without a documented length ends the tune",
                    Chip::Dmg,
                    {0xB3, 1, 1, 0x00, 0xB3, 1, 2, 0x66},
                    {{'g', 1, 1, 0}}},
        CommandCase{
            "a cut-off command ends the tune", Chip::Dmg, {0xB3, 1, 1, 0xB3, 1}, {{'g', 1, 1, 0}}},
        CommandCase{"a data block longer than the file ends the tune",
                    Chip::Dmg,
                    {0x67, 0x66, 0x00, 0xFF, 0xFF, 0, 0, 0xB3, 1, 1, 0x66},
                    {}},
        CommandCase{
            "no end command: the data end stops it", Chip::Dmg, {0xB3, 1, 1}, {{'g', 1, 1, 0}}},
        CommandCase{"tune for another chip writes nothing",
                    Chip::None,
                    {0xB3, 1, 1, 0x50, 0x9F, 0x66},
                    {}}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return testName(info.param.what); });

TEST(VgmInterpreter, RunsACommandInTheAdvanceThatReachesItsTime) {
    Bytes file = makeVgm({0x61, 100, 0, 0xB3, 1, 1, 0x66});
    vgm_info info;
    ASSERT_EQ(vgm_read_info(file.data(), static_cast<uint32_t>(file.size()), &info), 0);
    vgm_player p;
    VgmRecorder rec;
    vgm_output out = rec.output();
    vgm_start(&p, file.data(), &info, &out);
    vgm_advance(&p, 99, UINT32_MAX);
    EXPECT_TRUE(rec.writes().empty());
    EXPECT_EQ(p.now, 99u);
    vgm_advance(&p, 1, UINT32_MAX);
    EXPECT_EQ(rec.writes().size(), 1u);
    EXPECT_EQ(p.state, VGM_ENDED);
    EXPECT_EQ(p.now, 100u);
}

TEST(VgmInterpreter, LoopsTwiceMoreThenFadesOut) {
    // 1000 samples of intro, a 2000-sample loop.
    Bytes commands = {0xB3, 1, 1, 0x61, 0xE8, 0x03, 0xB3, 1, 2, 0x61, 0xD0, 0x07, 0x66};
    Bytes file = makeVgm(commands, Chip::Dmg, 3000, 6, 2000);
    vgm_info info;
    ASSERT_EQ(vgm_read_info(file.data(), static_cast<uint32_t>(file.size()), &info), 0);
    EXPECT_EQ(vgm_play_length(&info), 3000u + 2 * 2000u + VGM_FADE_SAMPLES);

    Played r = play(file, 100);
    EXPECT_EQ(r.state, VGM_ENDED);
    EXPECT_EQ(r.now, vgm_play_length(&info));
    // The loop's write comes back every 2000 samples, also while the fade runs.
    ASSERT_GE(r.writes.size(), 5u);
    EXPECT_EQ(r.writes[0], (Event{'g', 1, 1, 0}));
    for (size_t i = 1; i < r.writes.size(); ++i) {
        EXPECT_EQ(r.writes[i], (Event{'g', 1, 2, static_cast<uint32_t>(1000 + 2000 * (i - 1))}));
    }
    // Full volume until the third pass ends, then falling to zero.
    std::vector<unsigned> volumes;
    for (const Event& e : r.all)
        if (e.kind == 'v')
            volumes.push_back(e.value);
    ASSERT_GE(volumes.size(), 10u);
    EXPECT_EQ(volumes.front(), VGM_VOLUME_FULL);
    EXPECT_EQ(volumes.back(), 0u);
    for (size_t i = 1; i < volumes.size(); ++i)
        EXPECT_LT(volumes[i], volumes[i - 1]);
}

TEST(VgmInterpreter, TuneWithoutLoopPlaysOnce) {
    Bytes file = makeVgm({0xB3, 1, 1, 0x61, 0xE8, 0x03, 0x66}, Chip::Dmg, 1000);
    vgm_info info;
    ASSERT_EQ(vgm_read_info(file.data(), static_cast<uint32_t>(file.size()), &info), 0);
    EXPECT_EQ(vgm_play_length(&info), 1000u);
    Played r = play(file, 10);
    EXPECT_EQ(r.writes.size(), 1u);
    EXPECT_EQ(r.now, 1000u);
}

TEST(VgmInterpreter, LoopWithoutWaitsEndsInsteadOfSpinning) {
    Bytes file = makeVgm({0x61, 10, 0, 0xB3, 1, 2, 0x66}, Chip::Dmg, 510, 3, 500);
    Played r = play(file);
    EXPECT_EQ(r.state, VGM_ENDED);
    EXPECT_LE(r.writes.size(), 3u);
}

// 10,000 writes with no wait between them, then a wait and a last write. Each advance runs at
// most its budget; the tune's clock runs at most VGM_MAX_LAG ahead of the commands still due and
// otherwise waits for them; every write comes, in order, and the tune goes on at its own pace.
TEST(VgmInterpreter, AFloodOfWritesRunsInBoundedStepsAndTheTuneWaitsForIt) {
    const int kFlood = 10000;
    Bytes commands;
    for (int i = 0; i < kFlood; ++i)
        commands.insert(commands.end(), {0xB3, 1, static_cast<uint8_t>(i)});
    commands.insert(commands.end(), {0x61, 100, 0, 0xB3, 2, 9, 0x66});
    Bytes file = makeVgm(commands);
    vgm_player p;
    VgmRecorder rec;
    startRecorded(file, p, rec);

    const uint32_t kBudget = 16;
    size_t calls = 0;
    size_t seen = 0;
    while (vgm_active(&p)) {
        uint32_t ran = vgm_advance(&p, 22, kBudget);
        const size_t writes = rec.writes().size();
        ASSERT_LE(ran, kBudget);
        ASSERT_LE(writes - seen, kBudget);
        seen = writes;
        if (vgm_behind(&p)) {
            ASSERT_LE(p.now - p.due, VGM_MAX_LAG);
        }
        ASSERT_LT(++calls, 10000u) << "the tune does not end";
    }
    const std::vector<Event> w = rec.writes();
    ASSERT_EQ(w.size(), static_cast<size_t>(kFlood + 1));
    for (int i = 0; i < kFlood; ++i)
        ASSERT_EQ(w[i], (Event{'g', 1, static_cast<unsigned>(i & 0xFF), 0})) << i;
    EXPECT_EQ(w.back(), (Event{'g', 2, 9, 100}));
    // The 100 samples of the tune took as many advances as the flood needed: it played slower.
    EXPECT_GE(calls, static_cast<size_t>(kFlood / kBudget));
}

TEST(VgmHeader, FieldsByVersionAndOverlap) {
    Bytes modern = makeVgm({0x66}, Chip::Dmg, 1234, 0, 1234);
    vgm_info info;
    ASSERT_EQ(vgm_read_info(modern.data(), static_cast<uint32_t>(modern.size()), &info), 0);
    EXPECT_EQ(info.data_start, 0x100u);
    EXPECT_EQ(info.dmg_clock, 4194304u);
    EXPECT_EQ(info.chips, VGM_HAS(VGM_DMG));
    EXPECT_EQ(info.loop_offset, 0x100u);
    EXPECT_EQ(info.total_samples, 1234u);

    // Version 1.50 with data at 0x40: the DMG clock field lies in the data and counts as zero.
    Bytes early = modern;
    putU32(early, 0x08, 0x150);
    putU32(early, 0x34, 0x0C);
    putU32(early, 0x0C, 3579545);
    ASSERT_EQ(vgm_read_info(early.data(), static_cast<uint32_t>(early.size()), &info), 0);
    EXPECT_EQ(info.data_start, 0x40u);
    EXPECT_EQ(info.dmg_clock, 0u);
    EXPECT_EQ(info.chips, VGM_HAS(VGM_SN76489));

    // Before 1.50 the data start is fixed at 0x40 whatever 0x34 holds.
    Bytes old = early;
    putU32(old, 0x08, 0x101);
    putU32(old, 0x34, 0x1000);
    ASSERT_EQ(vgm_read_info(old.data(), static_cast<uint32_t>(old.size()), &info), 0);
    EXPECT_EQ(info.data_start, 0x40u);
    EXPECT_EQ(info.sn_shift_width, 16);

    // The dual-chip flag is not part of the clock.
    Bytes dual = modern;
    putU32(dual, 0x80, 0x80000000u | 4194304u);
    ASSERT_EQ(vgm_read_info(dual.data(), static_cast<uint32_t>(dual.size()), &info), 0);
    EXPECT_EQ(info.dmg_clock, 4194304u);
}

// Every chip the player plays, with its variant fields, and the second chip of each pair.
TEST(VgmHeader, SoftwareChipsTheirVariantsAndPairs) {
    Bytes file = makeVgm({0x66}, Chip::Soft);
    putU32(file, 0x9C, 0x80000000u | 1500000);  // SCC+ alone
    file[0x28] = 0x03, file[0x29] = 0x00;       // feedback pattern
    file[0x2A] = 15;                            // shift register width
    file[0x2B] = 0x01;                          // SN flags
    file[0x78] = 0x10, file[0x79] = 0x11;       // YM2149, AY flags
    file[0x7C] = 0x20;                          // volume modifier
    vgm_info info;
    ASSERT_EQ(vgm_read_info(file.data(), static_cast<uint32_t>(file.size()), &info), 0);
    EXPECT_EQ(info.chips, VGM_HAS(VGM_SN76489) | VGM_HAS(VGM_SN76489_2) | VGM_HAS(VGM_AY8910) |
                              VGM_HAS(VGM_AY8910_2) | VGM_HAS(VGM_NESAPU) | VGM_HAS(VGM_NESAPU_2) |
                              VGM_HAS(VGM_SCC));
    EXPECT_EQ(info.sn_clock, 3579545u);
    EXPECT_EQ(info.ay_clock, 1789772u);
    EXPECT_EQ(info.nes_clock, 1789772u);
    EXPECT_EQ(info.scc_clock, 1500000u);
    EXPECT_EQ(info.scc_plus, 1);
    EXPECT_EQ(info.sn_feedback, 3);
    EXPECT_EQ(info.sn_shift_width, 15);
    EXPECT_EQ(info.sn_flags, 1);
    EXPECT_EQ(info.ay_type, 0x10);
    EXPECT_EQ(info.ay_flags, 0x11);
    EXPECT_EQ(info.volume_modifier, 0x20);
    EXPECT_EQ(info.needs, 0u);
    EXPECT_TRUE(vgm_playable(&info));

    // An FM chip beside the chips whose fast memory it does not share; a YM3438 plays as a
    // YM2612.
    Bytes arcade = makeVgm({0x66}, Chip::Sn);
    putU32(arcade, 0x30, 4000000);
    ASSERT_EQ(vgm_read_info(arcade.data(), static_cast<uint32_t>(arcade.size()), &info), 0);
    EXPECT_EQ(info.chips, VGM_HAS(VGM_SN76489) | VGM_HAS(VGM_YM2151));
    EXPECT_EQ(info.ym2151_clock, 4000000u);
    EXPECT_TRUE(vgm_playable(&info));
    Bytes megaDrive = makeVgm({0x66}, Chip::Sn);
    putU32(megaDrive, 0x2C, 0x80000000u | 7670453);
    ASSERT_EQ(vgm_read_info(megaDrive.data(), static_cast<uint32_t>(megaDrive.size()), &info), 0);
    EXPECT_EQ(info.chips, VGM_HAS(VGM_SN76489) | VGM_HAS(VGM_YM2612));
    EXPECT_EQ(info.ym2612_clock, 7670453u);
    EXPECT_TRUE(vgm_playable(&info));
}

// A Mega Drive tune that feeds the DAC says so from its first commands (its rate is picked by
// that); one that plays FM only, or shows its PCM only after the look, does not.
TEST(VgmHeader, ATuneFeedingTheDacIsSeenFromItsFirstCommands) {
    const Bytes fm = {0x52, 0x28, 0xF0, 0x53, 0xB4, 0xC0, 0x61, 0x10, 0x00};
    Bytes lateDacOn;
    for (uint32_t i = 0; i < VGM_PCM_LOOK; ++i)
        lateDacOn.insert(lateDacOn.end(), {0x52, 0x30, 0x01});
    lateDacOn.insert(lateDacOn.end(), {0x52, 0x2B, 0x80});
    struct Case {
        const char* name;
        Bytes commands;
        Chip chip;
        int feeds;
    };
    const Case cases[] = {
        {"a block of YM2612 PCM",
         {0x67, 0x66, 0x00, 0x02, 0, 0, 0, 0x80, 0x90},
         Chip::MegaDrive,
         1},
        {"0x8n after FM writes", {0x52, 0x30, 0x01, 0x81}, Chip::MegaDrive, 1},
        {"a stream set up", {0x90, 0x00, 0x02, 0x00, 0x2A}, Chip::MegaDrive, 1},
        {"the DAC switched on", {0x52, 0x30, 0x01, 0x52, 0x2B, 0x80}, Chip::MegaDrive, 1},
        {"the DAC switched off", {0x52, 0x2B, 0x00}, Chip::MegaDrive, 0},
        {"FM only", fm, Chip::MegaDrive, 0},
        {"a block of another chip's",
         {0x67, 0x66, 0xC2, 0x01, 0, 0, 0, 0x00, 0x52, 0x30, 0x01},
         Chip::MegaDrive,
         0},
        {"the DAC on after the look", lateDacOn, Chip::MegaDrive, 0},
        {"PCM bytes in a tune without a YM2612", {0x81, 0x50, 0x90}, Chip::Sn, 0},
        {"a block cut short", {0x67, 0x66, 0x01, 0xFF, 0, 0, 0}, Chip::MegaDrive, 0},
    };
    for (const Case& c : cases) {
        Bytes commands = c.commands;
        commands.push_back(0x66);
        const Bytes file = makeVgm(commands, c.chip);
        vgm_info info;
        ASSERT_EQ(vgm_read_info(file.data(), static_cast<uint32_t>(file.size()), &info), 0);
        EXPECT_EQ(info.feeds_dac, c.feeds) << c.name;
    }
}

// The YM2413 and its VRC7 variant (bit 31), named as the menu shows them (tunes before 1.10,
// whose field served any FM chip, are old_fm_test's).
TEST(VgmHeader, Ym2413AndVrc7) {
    struct Row {
        uint32_t version, clock;
        uint32_t chips;
        bool vrc7;
        const char* text;
    };
    for (const Row& r : {Row{0x161, 3579545, VGM_HAS(VGM_YM2413), false, "YM2413"},
                         Row{0x110, 3579545, VGM_HAS(VGM_YM2413), false, "YM2413"},
                         Row{0x161, 0x80000000u | 3579545, VGM_HAS(VGM_YM2413), true, "VRC7"}}) {
        Bytes file = makeVgm({0x66}, Chip::None);
        putU32(file, 0x08, r.version);
        putU32(file, 0x10, r.clock);
        vgm_info info;
        ASSERT_EQ(vgm_read_info(file.data(), static_cast<uint32_t>(file.size()), &info), 0);
        EXPECT_EQ(info.chips, r.chips) << r.text;
        EXPECT_EQ(info.ym2413_clock, r.chips ? 3579545u : 0u) << r.text;
        EXPECT_EQ(info.ym2413_vrc7, r.vrc7) << r.text;
        EXPECT_EQ(vgm_playable(&info), r.chips != 0) << r.text;
        char text[40];
        vgm_chip_text(&info, text, sizeof text);
        EXPECT_STREQ(text, r.text);
    }
}

// The OPN family's fields (1.51 on): their clocks, the YM2610B's bit, the SSG's flags, one chip
// of the family at a time, none paired, and the menu's text for each, as the window says it.
TEST(VgmHeader, OpnFamily) {
    struct Row {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> fields;
        uint32_t version;
        uint32_t chips;
        uint32_t clock;
        bool ym2610b;
        const char* text;
    };
    const uint32_t kDual = 0x40000000u, kVariant = 0x80000000u;
    const Row rows[] = {
        {"PC-88", {{0x44, 3993600}}, 0x161, VGM_HAS(VGM_YM2203), 3993600, false, "YM2203"},
        {"PC-98", {{0x48, 7987200}}, 0x161, VGM_HAS(VGM_YM2608), 7987200, false, "YM2608"},
        {"Neo Geo", {{0x4C, 8000000}}, 0x161, VGM_HAS(VGM_YM2610), 8000000, false, "YM2610"},
        {"YM2610B",
         {{0x4C, kVariant | 8000000}},
         0x161,
         VGM_HAS(VGM_YM2610),
         8000000,
         true,
         "YM2610B"},
        {"field newer than the version",
         {{0x44, 4000000}, {0x0C, 3579545}},
         0x150,
         VGM_HAS(VGM_SN76489),
         0,
         false,
         "SN76489"},
        {"two YM2203",
         {{0x44, kDual | 4000000}},
         0x161,
         VGM_HAS(VGM_YM2203) | VGM_HAS(VGM_YM2203_2),
         4000000,
         false,
         "needs YM2203 x2"},
        {"two YM2608",
         {{0x48, kDual | 7987200}},
         0x161,
         VGM_HAS(VGM_YM2608) | VGM_HAS(VGM_YM2608_2),
         7987200,
         false,
         "needs YM2608 x2"},
        {"two YM2610B",
         {{0x4C, kDual | kVariant | 8000000}},
         0x161,
         VGM_HAS(VGM_YM2610) | VGM_HAS(VGM_YM2610_2),
         8000000,
         true,
         "needs YM2610B x2"},
        {"YM2612 beside",
         {{0x2C, 7670453}, {0x44, 4000000}},
         0x161,
         VGM_HAS(VGM_YM2612) | VGM_HAS(VGM_YM2203),
         4000000,
         false,
         "YM2612 or YM2203, not both"},
        {"YM2151 beside",
         {{0x30, 3579545}, {0x48, 8000000}},
         0x161,
         VGM_HAS(VGM_YM2151) | VGM_HAS(VGM_YM2608),
         8000000,
         false,
         "YM2151 or YM2608, not both"},
        {"NES APU beside",
         {{0x84, 1789772}, {0x4C, 8000000}},
         0x161,
         VGM_HAS(VGM_NESAPU) | VGM_HAS(VGM_YM2610),
         8000000,
         false,
         "YM2610 or NES APU, not both"},
        {"three that clash: the first two named",
         {{0x84, 1789772}, {0x44, 4000000}, {0x48, 8000000}},
         0x161,
         VGM_HAS(VGM_NESAPU) | VGM_HAS(VGM_YM2203) | VGM_HAS(VGM_YM2608),
         4000000,
         false,
         "YM2203 or YM2608, not both"},
        {"beside the PSG chips",
         {{0x0C, 3579545}, {0x74, 1789772}, {0x44, 4000000}},
         0x161,
         VGM_HAS(VGM_SN76489) | VGM_HAS(VGM_AY8910) | VGM_HAS(VGM_YM2203),
         4000000,
         false,
         "SN76489, YM2203, AY8910"},
    };
    for (const Row& r : rows) {
        Bytes file = makeVgm({0x66}, Chip::None);
        putU32(file, 0x08, r.version);
        for (auto [at, value] : r.fields)
            putU32(file, at, value);
        file[0x7A] = 0x10;
        vgm_info info;
        ASSERT_EQ(vgm_read_info(file.data(), static_cast<uint32_t>(file.size()), &info), 0);
        EXPECT_EQ(info.chips, r.chips) << r.what;
        EXPECT_EQ(info.opn_clock, r.clock) << r.what;
        EXPECT_EQ(info.ym2610b, r.ym2610b) << r.what;
        EXPECT_EQ(info.opn_ssg_flags, r.version >= 0x151 ? 0x10 : 0) << r.what;
        char verdict[64], text[64];
        vgm_verdict_text(&info, verdict, sizeof verdict);
        vgm_chip_text(&info, text, sizeof text);
        EXPECT_STREQ(verdict[0] ? verdict : text, r.text) << r.what;
        EXPECT_EQ(vgm_playable(&info), verdict[0] == 0) << r.what;
    }
}

// Loop jumps before the fade: two, scaled by the loop modifier (in sixteenths) and less the
// loop base, never fewer than one; older versions have neither field.
TEST(VgmHeader, LoopBaseAndModifierSetTheLoopsPlayed) {
    struct Row {
        uint32_t version;
        uint8_t modifier;
        uint8_t base;
        uint32_t jumps;
    };
    for (const Row& r : {Row{0x161, 0, 0, 2}, Row{0x161, 0x20, 0, 4}, Row{0x161, 0x08, 0, 1},
                         Row{0x161, 0x30, 2, 4}, Row{0x161, 0, 0xFF, 3}, Row{0x161, 0, 5, 1},
                         Row{0x150, 0x20, 1, 2}, Row{0x151, 0x20, 1, 4}}) {
        Bytes file = makeVgm({0x61, 10, 0, 0x66}, Chip::Dmg, 10, 0, 10);
        putU32(file, 0x08, r.version);
        file[0x7F] = r.modifier;
        file[0x7E] = r.base;
        vgm_info info;
        ASSERT_EQ(vgm_read_info(file.data(), static_cast<uint32_t>(file.size()), &info), 0);
        EXPECT_EQ(info.loop_jumps, r.jumps)
            << std::hex << r.version << " " << int(r.modifier) << " " << int(r.base);
        EXPECT_EQ(vgm_play_length(&info), 10 + r.jumps * 10 + VGM_FADE_SAMPLES);
        Played p = play(file, 1);
        EXPECT_EQ(p.now, vgm_play_length(&info));
    }
}

TEST(VgmHeader, RejectsWhatIsNoVgm) {
    vgm_info info;
    Bytes text(0x100, 'x');
    EXPECT_EQ(vgm_read_info(text.data(), static_cast<uint32_t>(text.size()), &info), -1);
    Bytes tiny = makeVgm({0x66});
    EXPECT_EQ(vgm_read_info(tiny.data(), 0x20, &info), -1);
    EXPECT_EQ(vgm_read_info(nullptr, 0, &info), -1);
}

}  // namespace

namespace {

// Every chip of the table: a write by its command (each of its ports) reaches that chip, as the
// recorder's letter for it shows, when the header names the chip at a clock in its range.
TEST(VgmCommands, EachChipsCommandReachesIt) {
    for (uint32_t r = 0; r < VGM_CHIP_ROWS; ++r) {
        const vgm_chip_row& row = vgm_chip_rows[r];
        if (row.id >= VGM_SOFT_CHIPS)
            continue;
        for (uint32_t port = 0; port < row.ports; ++port) {
            SCOPED_TRACE(std::string(row.name) + " port " + std::to_string(port));
            const uint8_t cmd = static_cast<uint8_t>(row.cmd + port);
            Bytes c = {cmd};
            for (uint32_t i = 1; i < vgm_command_size[cmd]; ++i)
                c.push_back(static_cast<uint8_t>(i == 1 && vgm_command_size[cmd] == 2 ? 0x9F : i));
            c.push_back(0x66);
            Bytes file = makeVgm(c, Chip::None);
            putU32(file, 0x08, 0x171);
            putU32(file, row.at, row.clock_min);
            const Played p = play(file);
            ASSERT_FALSE(p.writes.empty());
            EXPECT_EQ(p.writes.front().kind, row.letters[0]);
        }
    }
}

}  // namespace

namespace {

// The interpreter's place after running a tune up to `target`: the plain way, or as a seek's
// replay that passes over runs of 0x8n, in calls of `budget` commands.
struct Place {
    uint32_t pos, due, now, bank;
    std::vector<Event> writes;  // all but the DAC's
    int dac = -1;               // the DAC's last level
};

Place runTo(const Bytes& file, uint32_t target, bool skip) {
    vgm_player p;
    VgmRecorder rec;
    startRecorded(file, p, rec);
    if (skip) {
        for (int guard = 0; guard < 100000 && vgm_active(&p) && (p.now < target || vgm_behind(&p));
             ++guard)
            vgm_skip(&p, target - p.now, 3);
    } else {
        vgm_advance(&p, target, UINT32_MAX);
    }
    Place place{p.pos, p.due, p.now, p.pcm.pos, {}, -1};
    for (const Event& e : rec.writes()) {
        if (e.kind == 'f' && e.reg == 0x2A)
            place.dac = static_cast<int>(e.value);
        else if (e.kind != 'b')
            place.writes.push_back({e.kind, e.reg, e.value, 0});
    }
    return place;
}

}  // namespace

// A seek's replay passes over runs of 0x8n (a byte at a time where the tune's bytes are not
// word-aligned, a word at a time where they are) and stands where the plain interpreter stands
// at every target: the same command, time and bank pointer, the same other writes in order,
// and the DAC at the last byte's level.
TEST(VgmSkip, PassesOverDacBytesAndStandsWhereTheInterpreterStands) {
    Bytes c = {0x67, 0x66, 0x00, 45, 1, 0, 0};  // a data block of 301 bytes
    for (int i = 0; i < 301; ++i)
        c.push_back(static_cast<uint8_t>(i * 7));
    c.insert(c.end(), {0x52, 0x2B, 0x80, 0xE0, 5, 0, 0, 0});
    for (int i = 0; i < 257; ++i)
        c.push_back(static_cast<uint8_t>(0x80 | (i % 16)));
    c.insert(c.end(), {0x52, 0x28, 0xF0, 0x62});  // the second run starts off a word
    for (int i = 0; i < 100; ++i)
        c.push_back(0x81);
    c.insert(c.end(), {0x61, 0x10, 0x00, 0x80, 0x66});
    const Bytes file = makeVgm(c, Chip::MegaDrive);
    for (uint32_t target : {0u, 1u, 37u, 500u, 1000u, 1919u, 1920u, 1921u, 2000u, 2040u, 5000u}) {
        const Place plain = runTo(file, target, false);
        const Place skipped = runTo(file, target, true);
        EXPECT_EQ(skipped.pos, plain.pos) << target;
        EXPECT_EQ(skipped.due, plain.due) << target;
        EXPECT_EQ(skipped.now, plain.now) << target;
        EXPECT_EQ(skipped.bank, plain.bank) << target;
        EXPECT_EQ(skipped.writes, plain.writes) << target;
        EXPECT_EQ(skipped.dac, plain.dac) << target;
    }
}
