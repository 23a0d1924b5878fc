// marlquist-cli --info: one escaped, TAB-split line per tune in node order, for tunes of
// several chips, tags in either language, a damaged header and files that are no VGM.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/GzipFixtures.h"
#include "support/RunCli.h"
#include "support/TestFiles.h"
#include "support/VgmFixtures.h"

namespace marlquist {
namespace {

using testing::MakeVgm;
using testing::VgmFixture;

constexpr std::uint32_t kDual = 1u << 30;

std::vector<std::u16string> Tag(std::u16string title, std::u16string titleJapanese,
                                std::u16string game) {
    return {title, titleJapanese, game, u"", u"", u"", u"", u""};
}

TEST(InfoCommand, PrintsOneEscapedLinePerTuneInNodeOrder) {
    testing::TempFolder folder("info_command");
    testing::WriteFile(folder.path("sms.vgm"),
                       MakeVgm(VgmFixture()
                                   .set(0x0C, 3579545 | kDual)
                                   .withLength(44100 * 75 + 22050, 44100 * 60)
                                   .withTag(Tag(u"Title\tScreen", u"タイトル", u"Game\\One"))));
    testing::WriteFile(folder.path("genesis.vgz"),
                       testing::GzipMember(MakeVgm(VgmFixture()
                                                       .set(0x0C, 3579545)
                                                       .set(0x2C, 7670453)
                                                       .set(0x6C, 12500000)
                                                       .withLength(441, 0)
                                                       .withTag(Tag(u"", u"ステージ", u"")))));
    testing::WriteFile(folder.path("damaged.vgm"), MakeVgm(VgmFixture().set(0x08, 0x1A0)));
    testing::WriteFile(folder.path("notes\n.vgm"), {'n', 'o', 't', 'e', 's'});
    testing::WriteFile(folder.path("gb.vgm"), MakeVgm(VgmFixture().set(0x80, 4194304)));
    std::ofstream(folder.path("album.m3u")) << "gb.vgm\n";

    const auto run = testing::RunCli(
        {"--info", folder.path("sms.vgm"), folder.path("album.m3u"), folder.path("genesis.vgz"),
         folder.path("damaged.vgm"), folder.path("notes\n.vgm")},
        folder.root().string());
    const std::string dir = folder.root().string() + "/";
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              dir + "sms.vgm\tSN76489 x2\t75.50\t60.00\tTitle\\tScreen\tGame\\\\One\tplayable\n" +
                  dir + "gb.vgm\tDMG\t3.00\t0.00\t\t\tplayable\n" + dir +
                  "genesis.vgz\tSN76489, YM2612, RF5C164\t0.01\t0.00\tステージ\t\tneeds RF5C164\n" +
                  dir +
                  "damaged.vgm\t\t\t\t\t\tdamaged header: version 0x1A0 is not a VGM version\n" +
                  dir + "notes\\n.vgm\t\t\t\t\t\tnot a VGM file\n");
}

}  // namespace
}  // namespace marlquist
