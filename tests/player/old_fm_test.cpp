// Tunes from before VGM 1.10, whose one FM clock served whichever FM chip they used: the player
// (vgm_read_info) and the window (ReadTuneInfo, as --info reads tunes) must both find that chip
// from the tune's commands, and agree on what plays.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "marlquist/rom/TuneInfo.h"
#include "recorder.h"
#include "support/GzipFixtures.h"
#include "support/TestFiles.h"

extern "C" {
#include "chipnames.h"
#include "vgm.h"
}

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kSn = 3579545;
constexpr std::uint32_t kMegaDriveFm = 7670453;
constexpr std::uint32_t kArcadeFm = 4000000;
constexpr std::uint32_t kMsxFm = 3579545;
constexpr std::uint32_t kHeader = 0x40;  // the header's size before 1.50, where commands start

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A VGM file of `version` with a 0x40-byte header, the SN76489's and the one FM clock, and
// `commands` as they are (no end command added). `eof` overrides the end-of-file offset.
Bytes oldTune(std::uint32_t version, std::uint32_t sn, std::uint32_t fm, const Bytes& commands,
              std::uint32_t eof = 0) {
    Bytes v(kHeader, 0);
    v[0] = 'V', v[1] = 'g', v[2] = 'm', v[3] = ' ';
    put32(v, 0x08, version);
    put32(v, 0x0C, sn);
    put32(v, 0x10, fm);
    put32(v, 0x18, 44100);
    v.insert(v.end(), commands.begin(), commands.end());
    put32(v, 0x04, eof != 0 ? eof : static_cast<std::uint32_t>(v.size() - 4));
    return v;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// `count` waits of one frame (0x62), a byte each.
Bytes frames(std::size_t count) {
    return Bytes(count, 0x62);
}

const Bytes kPsgNote = {0x50, 0x8E, 0x50, 0x0F, 0x50, 0x90, 0x62};
const Bytes kOpn2Write = {0x52, 0x28, 0xF0};
const Bytes kOpmWrite = {0x54, 0x08, 0x78};
const Bytes kOpllWrite = {0x51, 0x30, 0x10};
const Bytes kEnd = {0x66};

struct OldFmCase {
    const char* what;
    Bytes file;
    std::uint32_t chips;   // the player's
    const char* chipList;  // the window's
    const char* problem;   // the window's; "" when the tune plays
};

// The player's FM clock of `chips`' FM chip, or 0.
std::uint32_t fmClock(const vgm_info& info) {
    if (info.chips & VGM_HAS(VGM_YM2612))
        return info.ym2612_clock;
    if (info.chips & VGM_HAS(VGM_YM2151))
        return info.ym2151_clock;
    return info.ym2413_clock;
}

std::vector<OldFmCase> cases() {
    const std::uint32_t sn = VGM_HAS(VGM_SN76489);
    const std::size_t scan = VGM_OLD_FM_SCAN;
    return {
        {"1.01 Mega Drive: YM2612 port 0",
         oldTune(0x101, kSn, kMegaDriveFm, kPsgNote + kOpn2Write + kEnd), sn | VGM_HAS(VGM_YM2612),
         "SN76489, YM2612", ""},
        {"1.00 Mega Drive starting on port 1",
         oldTune(0x100, kSn, kMegaDriveFm, Bytes{0x53, 0xB4, 0xC0} + kEnd),
         sn | VGM_HAS(VGM_YM2612), "SN76489, YM2612", ""},
        {"1.01 arcade: YM2151",
         oldTune(0x101, 0, kArcadeFm, Bytes{0x61, 0x10, 0x00} + kOpmWrite + kEnd),
         VGM_HAS(VGM_YM2151), "YM2151", ""},
        {"1.01 Master System with the FM unit: YM2413",
         oldTune(0x101, kSn, kMsxFm, kPsgNote + kOpllWrite + kEnd), sn | VGM_HAS(VGM_YM2413),
         "SN76489, YM2413", ""},
        {"the first FM command decides", oldTune(0x101, 0, kMsxFm, kOpllWrite + kOpn2Write + kEnd),
         VGM_HAS(VGM_YM2413), "YM2413", ""},
        {"an FM clock but no FM command: no FM chip plays",
         oldTune(0x101, kSn, kMsxFm, kPsgNote + kEnd), sn, "SN76489", ""},
        {"an FM clock alone and no FM command", oldTune(0x101, 0, kMsxFm, kPsgNote + kEnd), 0, "",
         "uses no sound chip"},
        {"SN76489 only: FM commands without an FM clock play nothing",
         oldTune(0x101, kSn, 0, kPsgNote + kOpn2Write + kEnd), sn, "SN76489", ""},
        {"commands after the end command are never played",
         oldTune(0x101, kSn, kMegaDriveFm, kPsgNote + kEnd + kOpn2Write), sn, "SN76489", ""},
        {"an FM command cut by the file's end does not count",
         oldTune(0x101, kSn, kMegaDriveFm, kPsgNote + Bytes{0x52, 0x28}), sn, "SN76489", ""},
        {"nor one past the end-of-file offset",
         oldTune(0x101, kSn, kMegaDriveFm, kPsgNote + kOpn2Write + kEnd,
                 kHeader + static_cast<std::uint32_t>(kPsgNote.size()) - 4),
         sn, "SN76489", ""},
        {"nor one behind a command the player stops at",
         oldTune(0x101, kSn, kMegaDriveFm, kPsgNote + Bytes{0x01} + kOpn2Write + kEnd), sn,
         "SN76489", ""},
        {"a data block's bytes are no commands",
         oldTune(
             0x101, 0, kArcadeFm,
             Bytes{0x67, 0x66, 0x00, 0x03, 0x00, 0x00, 0x00, 0x52, 0x28, 0xF0} + kOpmWrite + kEnd),
         VGM_HAS(VGM_YM2151), "YM2151", ""},
        {"a data block longer than the file ends the commands",
         oldTune(0x101, kSn, kArcadeFm,
                 Bytes{0x67, 0x66, 0x00, 0x40, 0x00, 0x00, 0x00} + kOpmWrite),
         sn, "SN76489", ""},
        {"the first FM command ends just inside the bytes looked at",
         oldTune(0x101, kSn, kMegaDriveFm, frames(scan - 3) + kOpn2Write + kEnd),
         sn | VGM_HAS(VGM_YM2612), "SN76489, YM2612", ""},
        {"the first FM command ends just past them: the chip is not known",
         oldTune(0x101, kSn, kMegaDriveFm, frames(scan - 2) + kOpn2Write + kEnd), sn,
         "SN76489, YM2413/YM2612/YM2151", "needs YM2413/YM2612/YM2151"},
        {"no FM command in a tune longer than the bytes looked at: not known either",
         oldTune(0x101, kSn, kMsxFm, frames(scan + 100) + kEnd), sn,
         "SN76489, YM2413/YM2612/YM2151", "needs YM2413/YM2612/YM2151"},
        {"the end command right after the bytes looked at: no FM chip",
         oldTune(0x101, kSn, kMsxFm, frames(scan - 1) + kEnd), sn, "SN76489", ""},
        {"1.10 has a field per FM chip: 0x10 is the YM2413's whatever the commands",
         oldTune(0x110, kSn, kMsxFm, kOpn2Write + kEnd), sn | VGM_HAS(VGM_YM2413),
         "SN76489, YM2413", ""},
    };
}

void expectPlayer(const OldFmCase& c) {
    vgm_info info;
    ASSERT_EQ(vgm_read_info(c.file.data(), static_cast<std::uint32_t>(c.file.size()), &info), 0);
    EXPECT_EQ(info.chips, c.chips);
    const std::uint32_t fm = c.chips & ~VGM_HAS(VGM_SN76489);
    EXPECT_EQ(fmClock(info), fm != 0 ? (fm == VGM_HAS(VGM_YM2612)   ? kMegaDriveFm
                                        : fm == VGM_HAS(VGM_YM2151) ? kArcadeFm
                                                                    : kMsxFm)
                                     : 0u);
    EXPECT_EQ(vgm_playable(&info) != 0, std::string(c.problem).empty());
    char verdict[64];
    vgm_verdict_text(&info, verdict, sizeof verdict);
    EXPECT_EQ(verdict, std::string(c.problem));
}

void expectWindow(const marlquist::TuneInfo& info, const OldFmCase& c) {
    ASSERT_TRUE(info.headerRead) << info.problem;
    EXPECT_EQ(info.chips, c.chipList);
    EXPECT_EQ(info.problem, c.problem);
}

TEST(OldFmTunes, PlayerAndWindowFindTheSameFmChip) {
    marlquist::testing::TempFolder folder("old_fm");
    int n = 0;
    for (const OldFmCase& c : cases()) {
        SCOPED_TRACE(c.what);
        expectPlayer(c);
        const std::string plain = folder.path("tune" + std::to_string(n) + ".vgm");
        const std::string packed = folder.path("tune" + std::to_string(n++) + ".vgz");
        marlquist::testing::WriteFile(plain, c.file);
        marlquist::testing::WriteFile(packed, marlquist::testing::GzipMember(c.file));
        expectWindow(marlquist::ReadTuneInfo(plain, marlquist::TuneInfoDepth::Header), c);
        expectWindow(marlquist::ReadTuneInfo(packed, marlquist::TuneInfoDepth::Header), c);
    }
}

// The search steps over each command as the interpreter does: a YM2612 write after any one
// command with 0 to 11 operand bytes (zeros, at which both stop when they take one for a
// command) is found by the player's header reader and the window's exactly when the
// interpreter gets to run it.
TEST(OldFmTunes, TheSearchStepsOverEachCommandAsTheInterpreterDoes) {
    for (unsigned cmd = 0; cmd < 256; ++cmd) {
        if (cmd >= 0x51 && cmd <= 0x54)
            continue;  // FM commands themselves
        int runs = 0;
        for (std::size_t operands = 0; operands < 12; ++operands) {
            SCOPED_TRACE(testing::Message()
                         << "command 0x" << std::hex << cmd << std::dec << ", " << operands);
            const Bytes file = oldTune(
                0x101, kSn, kMegaDriveFm,
                Bytes{static_cast<std::uint8_t>(cmd)} + Bytes(operands, 0) + kOpn2Write + kEnd);
            vgm_info info;
            ASSERT_EQ(vgm_read_info(file.data(), static_cast<std::uint32_t>(file.size()), &info),
                      0);
            const bool found = (info.chips & VGM_HAS(VGM_YM2612)) != 0;

            vgm_info withFm = info;
            withFm.chips |= VGM_HAS(VGM_YM2612);
            VgmRecorder rec;
            vgm_player p;
            rec.player = &p;
            const vgm_output out = rec.output();
            vgm_start(&p, file.data(), &withFm, &out);
            for (int i = 0; i < 10 && vgm_active(&p); ++i)
                vgm_advance(&p, 44100, UINT32_MAX);
            bool ran = false;
            for (const Event& e : rec.events)
                ran |= e.kind == 'f' && e.reg == 0x28 && e.value == 0xF0;
            EXPECT_EQ(found, ran);
            runs += ran;
        }
        EXPECT_LE(runs, 1) << "command 0x" << std::hex << cmd;
    }
}

// An old tune's first commands are read with its header, and a short tune's tag lies among
// them: it is still found, in a .vgz too, where the reader cannot go back.
TEST(OldFmTunes, ATagAmongTheCommandsReadWithTheHeaderIsFound) {
    Bytes tune = oldTune(0x101, kSn, kMegaDriveFm, kPsgNote + kOpn2Write + kEnd);
    const std::uint32_t tagAt = static_cast<std::uint32_t>(tune.size());
    Bytes tag = {'G', 'd', '3', ' ', 0, 1, 0, 0, 0, 0, 0, 0};
    for (const char* text : {"Title", "", "Game", "", "", "", "", "", "", "", ""}) {
        for (const char* p = text; *p; ++p)
            tag.insert(tag.end(), {static_cast<std::uint8_t>(*p), 0});
        tag.insert(tag.end(), {0, 0});
    }
    put32(tag, 8, static_cast<std::uint32_t>(tag.size() - 12));
    tune = tune + tag;
    put32(tune, 0x04, static_cast<std::uint32_t>(tune.size() - 4));
    put32(tune, 0x14, tagAt - 0x14);
    marlquist::testing::TempFolder folder("old_fm_tag");
    marlquist::testing::WriteFile(folder.path("t.vgz"), marlquist::testing::GzipMember(tune));
    const marlquist::TuneInfo info =
        marlquist::ReadTuneInfo(folder.path("t.vgz"), marlquist::TuneInfoDepth::HeaderAndTag);
    EXPECT_EQ(info.chips, "SN76489, YM2612");
    EXPECT_EQ(info.tags.title, "Title");
    EXPECT_EQ(info.tags.game, "Game");
}

}  // namespace
