// What a tune's header and GD3 tag say: its chips, lengths, texts, and whether the player can
// play it, read from byte fixtures and from files, plain and gzip.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "marlquist/rom/TuneInfo.h"
#include "support/GzipFixtures.h"
#include "support/TestFiles.h"
#include "support/VgmFixtures.h"

namespace marlquist {
namespace {

using testing::Bytes;
using testing::MakeVgm;
using testing::VgmFixture;

constexpr std::uint32_t kSnClock = 3579545;

class TuneInfoFiles : public ::testing::Test {
  protected:
    testing::TempFolder folder_{"tune_info"};
};

const std::vector<std::u16string> kTexts = {u"Green Hill",
                                            u"グリーンヒル",
                                            u"Sonic",
                                            u"ソニック",
                                            u"Master System",
                                            u"マスターシステム",
                                            u"Masato Nakamura",
                                            u"中村正人 \U0001F3B5",
                                            u"1991",
                                            u"someone",
                                            u""};

TEST_F(TuneInfoFiles, ReadsLengthsAndBothLanguagesOfTheTagFromPlainAndGzipFiles) {
    const Bytes vgm = MakeVgm(VgmFixture()
                                  .set(0x0C, kSnClock)
                                  .withLength(44100 * 90, 44100 * 30)
                                  .withTag(kTexts)
                                  .withDataSize(300000));
    testing::WriteFile(folder_.path("plain.vgm"), vgm);
    testing::WriteFile(folder_.path("packed.vgz"), testing::GzipMember(vgm));
    for (const char* name : {"plain.vgm", "packed.vgz"}) {
        const TuneInfo info = ReadTuneInfo(folder_.path(name), TuneInfoDepth::HeaderAndTag);
        EXPECT_TRUE(info.playable()) << name << ": " << info.problem;
        EXPECT_EQ(info.chips, "SN76489") << name;
        EXPECT_DOUBLE_EQ(info.seconds(), 90.0) << name;
        EXPECT_DOUBLE_EQ(info.loopSeconds(), 30.0) << name;
        EXPECT_EQ(info.tags.title, "Green Hill") << name;
        EXPECT_EQ(info.tags.titleJapanese, "グリーンヒル") << name;
        EXPECT_EQ(info.tags.gameJapanese, "ソニック") << name;
        EXPECT_EQ(info.tags.system, "Master System") << name;
        EXPECT_EQ(info.tags.author, "Masato Nakamura") << name;
        EXPECT_EQ(info.tags.authorJapanese, "中村正人 \U0001F3B5") << name;
    }
    // The header alone leaves the tag unread.
    const TuneInfo quick = ReadTuneInfo(folder_.path("packed.vgz"), TuneInfoDepth::Header);
    EXPECT_FALSE(quick.tagsRead);
    EXPECT_EQ(quick.tags.title, "");
    EXPECT_EQ(quick.chips, "SN76489");
}

TEST_F(TuneInfoFiles, ATagLengthThatLiesReadsOnlyWhatIsThereAndACutTagLeavesTheTextsEmpty) {
    Bytes lying = MakeVgm(VgmFixture().set(0x0C, kSnClock).withTag(kTexts));
    // The tag claims 4 GiB of text; the file ends long before.
    Bytes cut = lying;
    for (std::size_t i = 0; i < lying.size() - 16; ++i) {
        if (lying[i] == 'G' && lying[i + 1] == 'd' && lying[i + 2] == '3') {
            lying[i + 8] = lying[i + 9] = lying[i + 10] = lying[i + 11] = 0xFF;
            cut.resize(i + 12 + 20);  // into the first text
        }
    }
    testing::WriteFile(folder_.path("lying.vgm"), lying);
    testing::WriteFile(folder_.path("cut.vgz"), testing::GzipMember(cut));
    struct {
        const char* name;
        const char* title;
        const char* author;
    } const cases[] = {{"lying.vgm", "Green Hill", "Masato Nakamura"}, {"cut.vgz", "", ""}};
    for (const auto& c : cases) {
        const TuneInfo info = ReadTuneInfo(folder_.path(c.name), TuneInfoDepth::HeaderAndTag);
        EXPECT_TRUE(info.playable()) << c.name << ": " << info.problem;
        EXPECT_EQ(info.tags.title, c.title) << c.name;
        EXPECT_EQ(info.tags.author, c.author) << c.name;
    }
}

TEST_F(TuneInfoFiles, AGzipTagBeyondTheSearchLimitIsNotSoughtAPlainOneIsReadWhereItStands) {
    // Highly compressible: a few KiB of gzip that claim more than the limit of data.
    const Bytes vgm = MakeVgm(VgmFixture()
                                  .set(0x0C, kSnClock)
                                  .withTag(kTexts)
                                  .withDataSize(static_cast<std::size_t>(kGd3SearchLimit)));
    testing::WriteFile(folder_.path("far.vgz"), testing::GzipMember(vgm, {}, 1));
    const TuneInfo packed = ReadTuneInfo(folder_.path("far.vgz"), TuneInfoDepth::HeaderAndTag);
    EXPECT_TRUE(packed.playable()) << packed.problem;
    EXPECT_EQ(packed.tags.title, "");

    // The same far out in a plain file, with a hole for the data: read without the data.
    const std::string plainPath = folder_.path("far.vgm");
    {
        const Bytes small = MakeVgm(VgmFixture().set(0x0C, kSnClock).withTag(kTexts));
        const std::size_t tagAt = 0x100 + 16 + 1;  // header, waits, end
        const std::uint64_t farAt = 2 * kGd3SearchLimit;
        Bytes head(small.begin(), small.begin() + tagAt);
        const Bytes tag(small.begin() + tagAt, small.end());
        const auto put32 = [&](std::size_t at, std::uint64_t value) {
            for (int i = 0; i < 4; ++i) {
                head[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
            }
        };
        put32(0x14, farAt - 0x14);
        put32(0x04, farAt + tag.size() - 4);
        std::ofstream out(plainPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(head.data()),
                  static_cast<std::streamsize>(head.size()));
        out.seekp(static_cast<std::streamoff>(farAt));
        out.write(reinterpret_cast<const char*>(tag.data()),
                  static_cast<std::streamsize>(tag.size()));
    }
    const TuneInfo plain = ReadTuneInfo(plainPath, TuneInfoDepth::HeaderAndTag);
    EXPECT_TRUE(plain.playable()) << plain.problem;
    EXPECT_EQ(plain.tags.title, "Green Hill");
}

// The window reads a head of the file, not all of it: a tune cut short, a Game Boy rip without
// an end-of-file offset and an odd clock come out as the player's reader says of the whole,
// plain or packed.
TEST_F(TuneInfoFiles, AHeadOfTheFileGivesThePlayersVerdict) {
    const Bytes sound = MakeVgm(VgmFixture().set(0x0C, kSnClock).withDataSize(600));
    Bytes eof0 = MakeVgm(VgmFixture().set(0x80, 4194304).withDataSize(600));
    eof0[4] = eof0[5] = eof0[6] = eof0[7] = 0;
    struct {
        const char* name;
        Bytes bytes;
        const char* chips;
        const char* problem;
        const char* note;
    } const cases[] = {
        {"cut100", Bytes(sound.begin(), sound.begin() + 100), "",
         "damaged header: cut short at 100 bytes", ""},
        {"eof0", eof0, "DMG", "", ""},
        {"odd", MakeVgm(VgmFixture().set(0x0C, 0x3FFFFFFF)), "SN76489", "", "odd SN76489 clock"},
    };
    for (const auto& c : cases) {
        testing::WriteFile(folder_.path(std::string(c.name) + ".vgm"), c.bytes);
        testing::WriteFile(folder_.path(std::string(c.name) + ".vgz"), testing::GzipMember(c.bytes));
        for (const char* ext : {".vgm", ".vgz"}) {
            const std::string path = folder_.path(std::string(c.name) + ext);
            const TuneInfo info = ReadTuneInfo(path, TuneInfoDepth::Header);
            EXPECT_EQ(info.chips, c.chips) << path;
            EXPECT_EQ(info.problem, c.problem) << path;
            EXPECT_EQ(info.note, c.note) << path;
        }
    }
    // A plain file's size is its own: one cut inside its data is damaged too.
    testing::WriteFile(folder_.path("cut.vgm"), Bytes(sound.begin(), sound.end() - 100));
    EXPECT_EQ(ReadTuneInfo(folder_.path("cut.vgm"), TuneInfoDepth::Header).problem,
              "damaged header: cut short at " + std::to_string(sound.size() - 100) + " bytes");
}

TEST_F(TuneInfoFiles, FilesThatAreNoTuneSayWhy) {
    testing::WriteFile(folder_.path("text.vgm"), Bytes{'h', 'e', 'l', 'l', 'o'});
    Bytes packed = testing::GzipMember(MakeVgm(VgmFixture().set(0x0C, kSnClock)));
    packed[10] = 0xFF;  // the first deflate block has the reserved block type
    testing::WriteFile(folder_.path("broken.vgz"), packed);
    // Opening a FIFO would wait for a writer that never comes.
    ASSERT_EQ(::mkfifo(folder_.path("fifo.vgm").c_str(), 0600), 0);
    struct {
        std::string path;
        const char* problemStart;
        bool unreadable;
    } const cases[] = {
        {folder_.path("text.vgm"), "not a VGM file", false},
        {folder_.path("missing.vgm"), "cannot be read: ", true},
        {folder_.path("broken.vgz"), "cannot be read: ", true},
        {folder_.path("fifo.vgm"), "cannot be read: not a regular file", true},
        {folder_.root().string(), "cannot be read: not a regular file", true},
    };
    for (const auto& c : cases) {
        const TuneInfo info = ReadTuneInfo(c.path, TuneInfoDepth::HeaderAndTag);
        EXPECT_FALSE(info.playable()) << c.path;
        EXPECT_FALSE(info.headerRead) << c.path;
        EXPECT_EQ(info.unreadable, c.unreadable) << c.path;
        EXPECT_EQ(info.problem.rfind(c.problemStart, 0), 0u) << c.path << ": " << info.problem;
        EXPECT_EQ(info.problem.find(c.path), std::string::npos) << info.problem;
    }
}

}  // namespace
}  // namespace marlquist
