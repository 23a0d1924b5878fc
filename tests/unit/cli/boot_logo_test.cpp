// The GBA header of the ROMs marlquist-cli writes: titled after the output file, and with
// --boot-logo the logo of a ROM the user owns, the complement fixed either way; a donor whose
// header fails the checks is refused. The logo here is made up: the real one is not ours to
// put anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/RunCli.h"
#include "support/TestFiles.h"
#include "support/VgmFixtures.h"

namespace marlquist {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Worked out here on its own: the negated sum of 0xA0-0xBC, less 0x19.
std::uint8_t Complement(const Bytes& rom) {
    int sum = 0;
    for (int i = 0xA0; i <= 0xBC; ++i) {
        sum += rom[i];
    }
    return static_cast<std::uint8_t>(-(sum + 0x19));
}

// A GBA image with a sound header: title, 0x96, the complement; logo bytes from seed.
Bytes GbaImage(std::size_t size, std::uint8_t logoSeed) {
    Bytes rom(size, 0);
    for (std::size_t i = 0; i < size; ++i) {
        rom[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    for (int i = 0x04; i < 0xA0; ++i) {
        rom[i] = static_cast<std::uint8_t>(logoSeed + i * 13);
    }
    const char title[] = "MADE UP";
    std::copy(title, title + 7, rom.begin() + 0xA0);
    rom[0xB2] = 0x96;
    rom[0xBD] = Complement(rom);
    return rom;
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BootLogoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        player_ = GbaImage(4096, 0x00);
        // The player's own logo region is blank, as ours is, and its complement is off by
        // one, so that the fix shows.
        std::fill(player_.begin() + 0x04, player_.begin() + 0xA0, 0);
        player_[0xBD] = static_cast<std::uint8_t>(Complement(player_) + 1);
        testing::WriteFile(path("player.gba"), player_);
        testing::WriteFile(path("tune.vgm"),
                           testing::MakeVgm(testing::VgmFixture().set(0x0C, 3579545)));
    }
    std::string path(const std::string& name) const { return folder_.path(name); }
    testing::CliOutcome build(const std::string& output, const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"-o", path(output), "--player", path("player.gba")};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(path("tune.vgm"));
        return testing::RunCli(args, folder_.root().string());
    }

    testing::TempFolder folder_{"boot_logo"};
    Bytes player_;
};

TEST_F(BootLogoTest, TheDonorsLogoGoesIntoTheHeaderAndTheComplementIsFixed) {
    const Bytes donor = GbaImage(0x400, 0x5A);
    testing::WriteFile(path("donor.gba"), donor);
    const auto plain = build("plain.gba", {});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const auto withLogo = build("logo.gba", {"--boot-logo", path("donor.gba")});
    ASSERT_EQ(withLogo.exitCode, 0) << withLogo.err;

    Bytes expected = ReadBytes(path("plain.gba"));
    std::copy(donor.begin() + 0x04, donor.begin() + 0xA0, expected.begin() + 0x04);
    // Each ROM is titled after its own file.
    const Bytes logoTitle = {'L', 'O', 'G', 'O', 0, 0, 0, 0, 0, 0, 0, 0};
    std::copy(logoTitle.begin(), logoTitle.end(), expected.begin() + 0xA0);
    const Bytes built = ReadBytes(path("logo.gba"));
    ASSERT_EQ(built.size(), expected.size());
    EXPECT_EQ(built[0xBD], Complement(built));
    EXPECT_NE(expected[0xBD], Complement(expected));
    // Apart from the logo and the complement nothing changes.
    expected[0xBD] = Complement(expected);
    EXPECT_TRUE(built == expected);
}

TEST_F(BootLogoTest, TheRomIsTitledAfterItsFileAndTheHeaderStaysValid) {
    const auto run = build("Sega Hits, Vol. 2.gba", {});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const Bytes built = ReadBytes(path("Sega Hits, Vol. 2.gba"));
    ASSERT_GE(built.size(), player_.size());
    EXPECT_EQ(std::string(built.begin() + 0xA0, built.begin() + 0xAC), "SEGA HITS VO");
    EXPECT_EQ(built[0xBD], Complement(built));
    // Nothing else of the player changes, the logo included.
    for (std::size_t i = 0; i < player_.size(); ++i) {
        if (i < 0xA0 || (i >= 0xAC && i != 0xBD)) {
            ASSERT_EQ(built[i], player_[i]) << "at " << i;
        }
    }
}

TEST_F(BootLogoTest, ADonorThatFailsTheHeaderChecksIsRefusedAndNothingIsWritten) {
    Bytes noMark = GbaImage(0x400, 0x5A);
    noMark[0xB2] = 0x00;
    noMark[0xBD] = Complement(noMark);
    Bytes wrongComplement = GbaImage(0x400, 0x5A);
    wrongComplement[0xBD] ^= 0x01;
    Bytes blank = GbaImage(0x400, 0x5A);
    std::fill(blank.begin() + 0x04, blank.begin() + 0xA0, 0xFF);
    blank[0xBD] = Complement(blank);
    struct {
        const char* name;
        Bytes bytes;
        std::string message;
    } const cases[] = {
        {"short.gba", Bytes(0xBF, 0x96), "not a GBA ROM: 191 bytes, fewer than the header's 192"},
        {"nomark.gba", noMark, "not a GBA ROM: 0x00 at 0xB2 where a GBA header holds 0x96"},
        {"complement.gba", wrongComplement,
         "the header check fails: the complement at 0xBD is 0x" /* the byte follows */},
        {"blank.gba", blank, "has no boot logo: offsets 0x04-0x9F all hold 0xFF"},
    };
    for (const auto& c : cases) {
        testing::WriteFile(path(c.name), c.bytes);
        const auto run = build("out.gba", {"--boot-logo", path(c.name)});
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_NE(run.err.find(path(c.name) + ": " + c.message), std::string::npos)
            << c.name << ": " << run.err;
        EXPECT_FALSE(std::filesystem::exists(path("out.gba"))) << c.name;
    }
    const auto missing = build("out.gba", {"--boot-logo", path("missing.gba")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find(path("missing.gba") + ": cannot open"), std::string::npos)
        << missing.err;
    // Without -o there is no ROM to put it in.
    const auto alone = testing::RunCli({"--boot-logo", path("donor.gba"), path("tune.vgm")},
                                       folder_.root().string());
    EXPECT_EQ(alone.exitCode, 2);
    EXPECT_NE(alone.err.find("--boot-logo goes with -o"), std::string::npos) << alone.err;
}

}  // namespace
}  // namespace marlquist
