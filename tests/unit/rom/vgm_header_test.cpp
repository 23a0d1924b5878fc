// The one table of header shapes, read by the player's own header reader (player/core/
// vgm_header.c), which the window and marlquist-cli link too: which chips a tune names, and the
// verdict every program gives it, in its words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/VgmFixtures.h"

extern "C" {
#include "chipnames.h"
#include "vgm_header.h"
}

namespace marlquist {
namespace {

using testing::MakeVgm;
using testing::VgmFixture;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kDual = 1u << 30;
constexpr std::uint32_t kVariant = 1u << 31;
constexpr std::uint32_t kSnClock = 3579545;

void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// A 1.70 tune whose extra header starts at 0xC0 (where 1.71's WonderSwan clock would lie), as
// real PC-98 and NES tunes have it, with chip clocks for the second chip of a pair: `clocks`
// as (chip row, clock).
Bytes WithExtraHeader(VgmFixture fixture,
                      std::vector<std::pair<std::uint8_t, std::uint32_t>> clocks) {
    Bytes bytes = MakeVgm(fixture.withVersion(0x170));
    Put32(bytes, 0xBC, 0xC0 - 0xBC);
    Put32(bytes, 0xC0, 0x0C);       // the extra header's size
    Put32(bytes, 0xC4, 0xCC - 0xC4);  // its chip clocks, relative to this field
    Put32(bytes, 0xC8, 0);          // no volumes
    bytes[0xCC] = static_cast<std::uint8_t>(clocks.size());
    std::size_t at = 0xCD;
    for (auto [row, clock] : clocks) {
        bytes[at] = row;
        Put32(bytes, at + 1, clock);
        at += 5;
    }
    return bytes;
}

struct Shape {
    const char* what;
    Bytes bytes;
    std::string chips;
    std::string verdict;  // "" for a tune that plays
};

vgm_info Read(const Bytes& bytes) {
    vgm_info info;
    vgm_read_info(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &info);
    return info;
}

std::string ChipText(const vgm_info& info) {
    char text[256];
    vgm_chip_text(&info, text, sizeof text);
    return text;
}

std::string Verdict(const vgm_info& info) {
    char text[256];
    vgm_verdict_text(&info, text, sizeof text);
    return text;
}

VgmFixture Sn() {
    return VgmFixture().set(0x0C, kSnClock).withLength(44100 * 3, 44100);
}

std::vector<Shape> Shapes() {
    const Bytes sound = MakeVgm(Sn());
    const Bytes gameBoyEof0 = [] {
        Bytes b = MakeVgm(VgmFixture().set(0x80, 4194304));
        Put32(b, 0x04, 0);
        return b;
    }();
    return {
        // Versions, and the fields each has.
        {"1.00: the one FM clock goes to no chip when the commands write none",
         MakeVgm(VgmFixture().withVersion(0x100).set(0x0C, kSnClock).set(0x10, 3579545)),
         "SN76489", ""},
        {"1.01 has no YM2612 field: 0x2C is a command",
         MakeVgm(VgmFixture().withVersion(0x101).set(0x0C, kSnClock).set(0x2C, 7670453)),
         "SN76489", ""},
        {"1.10 has it", MakeVgm(VgmFixture().withVersion(0x110).set(0x0C, kSnClock).set(0x2C, 7670453)),
         "SN76489, YM2612", ""},
        {"1.50 has no OPN fields yet",
         MakeVgm(VgmFixture().withVersion(0x150).set(0x0C, kSnClock).set(0x44, 4000000)),
         "SN76489", ""},
        {"1.51 has", MakeVgm(VgmFixture().withVersion(0x151).set(0x44, 4000000)), "YM2203", ""},
        {"a clock field newer than the version does not count",
         MakeVgm(VgmFixture().withVersion(0x151).set(0x0C, kSnClock).set(0x80, 4194304)),
         "SN76489", ""},
        {"1.61 has the Game Boy's", MakeVgm(VgmFixture().withVersion(0x161).set(0x80, 4194304)),
         "DMG", ""},
        {"1.71 has the WonderSwan's", MakeVgm(VgmFixture().set(0x0C, kSnClock).set(0xC0, 3072000)),
         "SN76489, WonderSwan", "needs WonderSwan"},
        {"1.71 has no Mikey", MakeVgm(VgmFixture().set(0x0C, kSnClock).set(0xE4, 16000000)),
         "SN76489", ""},
        {"1.72 has", MakeVgm(VgmFixture().withVersion(0x172).set(0xE4, 16000000)), "Mikey",
         "needs Mikey"},
        {"a 1.70 extra header at 0xC0 is no WonderSwan clock",
         WithExtraHeader(VgmFixture().set(0x48, 7987200), {}), "YM2608", ""},
        {"nor beside two SN76489 with a clock of the second's own",
         WithExtraHeader(VgmFixture().set(0x0C, kSnClock | kDual), {{0, 4000000}}),
         "SN76489 x2", ""},
        {"a clock field behind the data offset is a command",
         MakeVgm(VgmFixture().set(0x0C, kSnClock).set(0x34, 0x80 - 0x34).set(0x84, 1789772)),
         "SN76489", ""},
        // The chips, their variants and pairs.
        {"two SN76489 and a YM2612", MakeVgm(VgmFixture().set(0x0C, kSnClock | kDual).set(0x2C, 7670453)),
         "SN76489 x2, YM2612", ""},
        {"a YM3438 plays as a YM2612", MakeVgm(VgmFixture().set(0x2C, 7670453 | kVariant)),
         "YM3438", ""},
        {"two YM2612", MakeVgm(VgmFixture().set(0x2C, 7670453 | kDual)), "YM2612 x2",
         "needs YM2612 x2"},
        {"two YM2151", MakeVgm(VgmFixture().set(0x30, 3579545 | kDual)), "YM2151 x2",
         "needs YM2151 x2"},
        {"the YM2151's YM2164 variant", MakeVgm(VgmFixture().set(0x30, 3579545 | kVariant)),
         "YM2164", "needs YM2164"},
        {"a Mega-CD tune", MakeVgm(VgmFixture().set(0x2C, 7670453).set(0x6C, 12500000)),
         "YM2612, RF5C164", "needs RF5C164"},
        {"two Game Boys", MakeVgm(VgmFixture().set(0x80, 4194304 | kDual)), "DMG x2",
         "needs DMG x2"},
        {"every chip lacking is named", MakeVgm(VgmFixture().set(0x80, 4194304 | kDual).set(0xA4, 3579545)),
         "DMG x2, HuC6280", "needs DMG x2, HuC6280"},
        {"NES with the disk system", MakeVgm(VgmFixture().set(0x84, 1789772 | kVariant)),
         "NES+FDS", "needs NES+FDS"},
        {"Neo Geo Pocket's SN variant", MakeVgm(VgmFixture().set(0x0C, 3072000 | kVariant)),
         "T6W28", "needs T6W28"},
        {"two NES APUs and two SCCs",
         MakeVgm(VgmFixture().set(0x84, 1789772 | kDual).set(0x9C, 1789772 | kDual)),
         "NES APU x2, SCC x2", ""},
        {"SCC+", MakeVgm(VgmFixture().set(0x9C, 1789772 | kVariant)), "SCC+", ""},
        {"MSX FM with the AY", MakeVgm(VgmFixture().set(0x10, 3579545).set(0x74, 1789772)),
         "YM2413, AY8910", ""},
        {"VRC7", MakeVgm(VgmFixture().set(0x10, 3579545 | kVariant)), "VRC7", ""},
        {"two VRC7", MakeVgm(VgmFixture().set(0x10, 3579545 | kVariant | kDual)), "VRC7 x2",
         "needs VRC7 x2"},
        {"two YM2149 by the AY type byte",
         MakeVgm(VgmFixture().set(0x74, 1789772 | kDual).set(0x78, 0x10)), "YM2149 x2", ""},
        {"AY8930", MakeVgm(VgmFixture().set(0x74, 1789772).set(0x78, 0x03)), "AY8930",
         "needs AY8930"},
        {"an AY type the format does not list",
         MakeVgm(VgmFixture().set(0x74, 1789772).set(0x78, 0x20)), "AY type 0x20",
         "needs AY type 0x20"},
        {"YM2610B and OPL3", MakeVgm(VgmFixture().set(0x4C, 8000000 | kVariant).set(0x5C, 14318180)),
         "YM2610B, YMF262", "needs YMF262"},
        {"two of the OPN family share one state",
         MakeVgm(VgmFixture().set(0x2C, 7670453).set(0x44, 4000000)), "YM2612, YM2203",
         "YM2612 or YM2203, not both"},
        {"the YM2203's SSG takes the NES APU's second place",
         MakeVgm(VgmFixture().set(0x44, 4000000).set(0x84, 1789772)), "YM2203, NES APU",
         "YM2203 or NES APU, not both"},
        {"the VRC7 beside the NES APU at its second place",
         MakeVgm(VgmFixture().set(0x10, 3579545 | kVariant).set(0x84, 1789772)),
         "VRC7, NES APU", ""},
        {"bit 31 of a chip without variants is not a chip of its own",
         MakeVgm(VgmFixture().set(0x98, 1000000 | kVariant)), "OKIM6295", "needs OKIM6295"},
        {"no clock at all", MakeVgm(VgmFixture()), "", "uses no sound chip"},
        // Offsets, sizes, and damage.
        {"an end-of-file offset of 0 leaves the end to the file (Game Boy rips)", gameBoyEof0,
         "DMG", ""},
        {"empty", {}, "", "not a VGM file"},
        {"another format", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, "", "not a VGM file"},
        {"cut inside the fixed header", Cut(sound, 0x30), "", "damaged header: cut short at 48 bytes"},
        {"cut to 100 bytes", Cut(sound, 100), "", "damaged header: cut short at 100 bytes"},
        {"cut before its end-of-file offset", Cut(sound, sound.size() - 3), "",
         "damaged header: cut short at " + std::to_string(sound.size() - 3) + " bytes"},
        {"version not BCD", [&] { Bytes b = sound; Put32(b, 0x08, 0x1A0); return b; }(), "",
         "damaged header: version 0x1A0 is not a VGM version"},
        {"end inside the header", [&] { Bytes b = sound; Put32(b, 0x04, 0x10); return b; }(), "",
         "damaged header: end-of-file offset 0x10 lies inside the header"},
        {"data past the end", [&] { Bytes b = sound; Put32(b, 0x34, 0x10000); return b; }(), "",
         "damaged header: data offset 0x10000 points past the end of the file"},
        {"data inside the header", [&] { Bytes b = sound; Put32(b, 0x34, 0x04); return b; }(), "",
         "damaged header: data offset 0x4 points inside the header"},
        {"tag past the end", [&] { Bytes b = sound; Put32(b, 0x14, 0xFFFFFFF0); return b; }(), "",
         "damaged header: GD3 offset 0xFFFFFFF0 points outside the file"},
        {"loop past the end", [&] { Bytes b = sound; Put32(b, 0x1C, 0x7FFFFFFF); return b; }(), "",
         "damaged header: loop offset 0x7FFFFFFF points outside the tune's data"},
        {"loop longer than the tune", [&] { Bytes b = sound; Put32(b, 0x20, 44100 * 4); return b; }(),
         "", "damaged header: loop of 176400 samples is longer than the tune's 132300"},
    };
}

TEST(VgmHeaderShapes, NameTheChipsAndGiveOneVerdict) {
    for (const Shape& s : Shapes()) {
        SCOPED_TRACE(s.what);
        const vgm_info info = Read(s.bytes);
        EXPECT_EQ(ChipText(info), s.chips);
        EXPECT_EQ(Verdict(info), s.verdict);
        EXPECT_EQ(vgm_playable(&info) != 0, s.verdict.empty());
        EXPECT_EQ(info.damage == VGM_SOUND, s.verdict.rfind("damaged", 0) != 0 &&
                                                 s.verdict != "not a VGM file");
    }
}

// The extra header's clock gives the second chip of a pair its own; the main header's fields
// stop where it starts.
TEST(VgmHeaderShapes, TheExtraHeaderGivesTheSecondChipItsClock) {
    const vgm_info info =
        Read(WithExtraHeader(VgmFixture().set(0x0C, kSnClock | kDual), {{0, 4000000}, {0x33, 5}}));
    EXPECT_EQ(info.sn_clock, kSnClock);
    EXPECT_EQ(info.second_clock[VGM_SN76489 / 2], 4000000u);
    EXPECT_EQ(info.chips, VGM_HAS(VGM_SN76489) | VGM_HAS(VGM_SN76489_2));
}

// A clock no machine used plays (at the nearest sane one) and is noted.
TEST(VgmHeaderShapes, AnAbsurdClockIsNotedAndPlays) {
    const vgm_info info = Read(MakeVgm(VgmFixture().set(0x0C, 0x3FFFFFFF)));
    EXPECT_TRUE(vgm_playable(&info));
    char note[64];
    vgm_note_text(&info, note, sizeof note);
    EXPECT_STREQ(note, "odd SN76489 clock");
    EXPECT_EQ(vgm_sane_clock(vgm_row_of(VGM_SN76489), info.sn_clock),
              vgm_row_of(VGM_SN76489)->clock_max);
    const vgm_info real = Read(MakeVgm(Sn()));
    vgm_note_text(&real, note, sizeof note);
    EXPECT_STREQ(note, "");
}

// A head of the file is enough: as much as vgm_head_wanted asks gives the verdict of the whole.
TEST(VgmHeaderShapes, TheHeadItAsksForGivesTheVerdictOfTheWholeFile) {
    for (const Shape& s : Shapes()) {
        SCOPED_TRACE(s.what);
        const std::uint32_t have = static_cast<std::uint32_t>(std::min<std::size_t>(s.bytes.size(), 0x100));
        const std::uint32_t want = vgm_head_wanted(s.bytes.data(), have);
        const std::uint32_t head = std::min<std::uint32_t>(want, static_cast<std::uint32_t>(s.bytes.size()));
        vgm_info info;
        vgm_read_head(s.bytes.data(), head, static_cast<std::uint32_t>(s.bytes.size()), &info);
        EXPECT_EQ(Verdict(info), s.verdict);
        EXPECT_EQ(ChipText(info), s.chips);
    }
}

}  // namespace
}  // namespace marlquist
