// The menu's rows and keys, read off the screen cell by cell: each part of a tune's second row in
// cells of its own (an ellipsis where it is cut), no cell left of an older text, the file's name
// for a tune without a title, why a tune cannot play, the list going round its ends, a page and
// the ends a press away, and the help row naming every key.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GbaRun.h"
#include "VgmWriter.h"
#include "play_checks.h"
#include "screen_cells.h"
#include "tunes.h"

namespace e2e {
namespace {

constexpr int kListTop = 2;
constexpr int kStatusRow = 18;
constexpr int kHelpRow = 19;
constexpr char16_t kEllipsis = u'\u2026';

int detailsRow(int slot) {
    return kListTop + 2 * slot + 1;
}

// An FM tune of `seconds` (a YM2151 note, with an SN76489 one when `withSn`), looping over its
// last `loopSeconds` when those are not 0.
std::vector<std::uint8_t> fmTune(bool withSn, double seconds, double loopSeconds,
                                 const Gd3Tag& tag) {
    VgmWriter vgm = VgmWriter::Ym2151();
    if (withSn) {
        vgm.addSn76489();
        vgm.snWrite(0x8E), vgm.snWrite(0x0D), vgm.snWrite(0x90);
    }
    vgm.ym2151Write(0x08, 0x78);
    vgm.wait(static_cast<std::uint32_t>((seconds - loopSeconds) * kVgmRate));
    if (loopSeconds > 0) {
        vgm.markLoop();
        vgm.wait(static_cast<std::uint32_t>(loopSeconds * kVgmRate));
    }
    vgm.setGd3(tag);
    return vgm.bytes();
}

std::vector<std::uint8_t> fmPair(const Gd3Tag& tag) {
    VgmWriter vgm = VgmWriter::Ym2612Pair();
    vgm.ym2612Write(0x28, 0xF0);
    vgm.wait(kVgmRate);
    vgm.setGd3(tag);
    return vgm.bytes();
}

// Writes `name` into the archive's directory entry `index` of the ROM at `path`: the builder
// leaves every name field zero, as the archive's layout prescribes, and the player must show
// one wherever an archive has it.
void nameEntry(const std::string& path, int index, const std::string& name) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> rom((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string magic("PinEightGBFS\r\n\x1a\n", 16);
    std::size_t at = 0;
    while (at + 16 <= rom.size() && std::string(rom.data() + at, 16) != magic)
        at += 256;
    ASSERT_LT(at + 16, rom.size()) << "no archive in the ROM";
    std::copy(name.begin(), name.end(),
              rom.begin() + static_cast<std::ptrdiff_t>(at + 32 + 32 * index));
    std::ofstream(path, std::ios::binary)
        .write(rom.data(), static_cast<std::streamsize>(rom.size()));
}

const std::string kLongGame = "The Legend of the Seventh Castle";

// Tunes 0-3 show the row's parts and the notices; 4-11 are plain notes whose games alternate
// long and short, so that a row that moves to another tune finds older text to leave behind.
std::string menuRom() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
        {"00.vgm", fmTune(true, 20.0, 0.0, {"Seventh Castle", kLongGame, "", ""})},
        {"01.vgm", fmTune(false, 15.0, 5.0, {"Short Quest", "Sky", "", ""})},
        {"02.vgm", fmPair({"Twin Engines", kLongGame, "", ""})},
        {"03.vgm", SteadyToneTune(440.0, 2.0, {}).vgm},
    };
    for (int i = 4; i < 12; ++i) {
        const std::string game = i % 2 ? "Wide Open Plains 1" : "Cave";
        files.push_back(
            {std::to_string(10 + i) + ".vgm",
             SteadyToneTune(392.0, 2.0, {"Note " + std::to_string(i), game, "", ""}).vgm});
    }
    const std::string rom = buildRom("menu", files);
    nameEntry(rom, 3, "sunrise.vgm");
    return rom;
}

std::u16string plainDetails(int tune) {
    return row(u"   " + wide(tune % 2 ? "Wide Open Plains 1" : "Cave"), u"DMG 0:02");
}

TEST(MenuE2E, EachPartOfARowKeepsItsOwnCells) {
    GbaRun run(menuRom());
    ASSERT_TRUE(run.waitForPlayer());
    // The FM tune that loops plays: its rate is the one it plays at, its length one pass and
    // its loop, in the playing colour.
    run.press(kKeyDown);
    run.press(kKeyA);
    run.runFrames(framesFor(1.0));
    ASSERT_EQ(run.status().state, PlayerStatus::kPlaying);
    const std::uint32_t khz = run.status().rate / 1000;
    std::printf("[figures] the YM2151 tune plays at %u Hz\n", run.status().rate);
    ASSERT_GT(khz, 0u) << "the YM2151 renders in software";
    const std::u16string rate = khz < 18 ? wide(std::to_string(khz) + "kHz ") : u"";
    const Picture p = run.screen();
    EXPECT_TRUE(rowShows(p, detailsRow(1), row(u"   Sky", u"YM2151 " + rate + u"0:15+0:05")));
    // A long game and two chips: the game keeps 8 cells, cut; the rate gives way; the chips
    // are cut to what is left, and the length is whole.
    EXPECT_TRUE(rowShows(p, detailsRow(0),
                         u"   The Leg" + std::u16string(1, kEllipsis) + u" SN76489, YM2" +
                             std::u16string(1, kEllipsis) + u" 0:20"));
    // A tune the player cannot play says what it needs, in the chips' place.
    EXPECT_TRUE(
        rowShows(p, detailsRow(2),
                 row(u"   " + wide(kLongGame.substr(0, 10)) + kEllipsis, u"needs YM2612 x2")));
    // Without a title, the file's name without its extension; without a game, no game.
    EXPECT_TRUE(rowShows(p, kListTop + 2 * 3, row(u"  sunrise", u"")));
    EXPECT_TRUE(rowShows(p, detailsRow(3), row(u"", u"DMG 0:02")));
    for (int slot = 4; slot < 8; ++slot)
        EXPECT_TRUE(rowShows(p, detailsRow(slot), plainDetails(slot))) << "tune " << slot;
}

// Rows that move to other tunes, and rows drawn again, keep no cell of what they showed.
TEST(MenuE2E, RedrawnRowsKeepNoCellOfTheirOlderText) {
    GbaRun run(menuRom());
    ASSERT_TRUE(run.waitForPlayer());
    for (int i = 0; i < 9; ++i)
        run.press(kKeyDown);  // the list moves on by two tunes, a tune a press
    run.press(kKeyA);
    run.runFrames(framesFor(1.0));
    run.press(kKeyR);  // the next tune plays; the last row is drawn anew
    run.runFrames(10);
    ASSERT_EQ(run.status().tune, 10u);
    Picture p = run.screen();
    // The list shows tunes 3 to 10 now, each row where an older tune's row was.
    EXPECT_TRUE(rowShows(p, detailsRow(0), row(u"", u"DMG 0:02")));
    for (int slot = 1; slot < 8; ++slot)
        EXPECT_TRUE(rowShows(p, detailsRow(slot), plainDetails(3 + slot))) << "tune " << 3 + slot;
    // Back to the top in one press: every row shows its own tune again.
    run.press(kKeyB);
    run.hold(kKeyR);
    run.runFrames(2);
    run.press(kKeyR | kKeyUp);
    run.hold(0);
    run.runFrames(5);
    ASSERT_EQ(run.status().tune, 0u);
    p = run.screen();
    EXPECT_TRUE(
        rowShows(p, detailsRow(2),
                 row(u"   " + wide(kLongGame.substr(0, 10)) + kEllipsis, u"needs YM2612 x2")));
    for (int slot = 4; slot < 8; ++slot)
        EXPECT_TRUE(rowShows(p, detailsRow(slot), plainDetails(slot))) << "tune " << slot;
}

TEST(MenuE2E, AOnATuneThatCannotPlaySaysWhyAndStays) {
    GbaRun run(menuRom());
    ASSERT_TRUE(run.waitForPlayer());
    run.press(kKeyDown);
    run.press(kKeyDown);
    run.press(kKeyA);
    EXPECT_EQ(run.status().state, PlayerStatus::kStopped);
    EXPECT_EQ(run.status().tune, 2u);
    EXPECT_TRUE(rowShows(run.screen(), kStatusRow, u"needs YM2612 x2"));
    // The next key takes the notice away.
    run.press(kKeyUp);
    EXPECT_TRUE(rowShows(run.screen(), kStatusRow, u"Stopped"));
    // While another tune plays, the same: the tune goes on, the notice in the state's place.
    run.press(kKeyA);
    ASSERT_EQ(run.status().state, PlayerStatus::kPlaying);
    run.press(kKeyDown);
    run.press(kKeyA);
    EXPECT_EQ(run.status().state, PlayerStatus::kPlaying);
    EXPECT_EQ(run.status().tune, 1u);
    EXPECT_TRUE(shows(run.screen(), kStatusRow, 0, u"needs YM2612 x2", 19));
}

TEST(MenuE2E, TheListGoesRoundItsEndsAndMovesAPageOrToAnEnd) {
    GbaRun run(menuRom());
    ASSERT_TRUE(run.waitForPlayer());
    auto cursor = [&] { return run.status().tune; };
    run.press(kKeyUp);
    EXPECT_EQ(cursor(), 11u) << "up on the first goes to the last";
    run.press(kKeyDown);
    EXPECT_EQ(cursor(), 0u) << "down on the last goes to the first";
    // L with Up or Down: a page, stopping at the ends.
    struct Step {
        std::uint32_t keys;
        std::uint32_t to;
    };
    for (const Step& s :
         {Step{kKeyDown, 8}, Step{kKeyDown, 11}, Step{kKeyUp, 3}, Step{kKeyUp, 0}}) {
        run.hold(kKeyL);
        run.runFrames(2);
        run.press(kKeyL | s.keys);
        run.hold(0);
        run.runFrames(3);
        EXPECT_EQ(cursor(), s.to);
    }
    // R with Up or Down: the first or the last tune.
    for (const Step& s : {Step{kKeyDown, 11}, Step{kKeyUp, 0}}) {
        run.hold(kKeyR);
        run.runFrames(2);
        run.press(kKeyR | s.keys);
        run.hold(0);
        run.runFrames(3);
        EXPECT_EQ(cursor(), s.to);
    }
    EXPECT_EQ(run.status().state, PlayerStatus::kStopped) << "a shoulder used so plays nothing";
    // Held, Down stops at the last tune rather than going round and round.
    run.hold(kKeyDown);
    run.runFrames(framesFor(3.0));
    run.hold(0);
    run.runFrames(2);
    EXPECT_EQ(cursor(), 11u);
}

TEST(MenuE2E, TheHelpRowNamesEveryKeyInTurn) {
    GbaRun run(menuRom());
    ASSERT_TRUE(run.waitForPlayer());
    const std::vector<std::u16string> pages = {
        u"A play  B stop  START pause",  u"L/R prev/next  L+R play mode",
        u"Left/Right seek 10 s",         u"SELECT: English/Japanese",
        u"Up/Down: tune, past the ends", u"L+Up/Down: a page up/down",
        u"R+Up/Down: first/last tune",   u"Length 1:35+1:04: pass+loop"};
    std::vector<bool> seen(pages.size(), false);
    for (int frame = 0; frame < framesFor(30.0); frame += 30) {
        const Picture p = run.screen();
        for (std::size_t i = 0; i < pages.size(); ++i)
            seen[i] = seen[i] || rowShows(p, kHelpRow, pages[i]);
        run.runFrames(30);
    }
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_TRUE(seen[i]) << "help page " << i << " never shown";
}

}  // namespace
}  // namespace e2e
