// Titles in their own script: the menu shows each tune's English title and game when it has
// them, else the Japanese; Select puts Japanese first for the whole menu, and the choice
// survives a power cycle; a title too long for its row scrolls while it is highlighted. The
// screen is compared, cell by cell, with the glyphs of the player's fonts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "GbaRun.h"
#include "play_checks.h"
#include "screen_cells.h"
#include "tunes.h"

namespace e2e {
namespace {

constexpr int kListTop = 2;  // the first tune's title row; two rows a tune
constexpr int kTitleCol = 2;
constexpr int kTitleCells = 28;
constexpr int kGameCol = 3;

const std::u16string kGreenHill = u"Green Hill";
// A kanji title with a Thai letter (not in the fonts) and a character beyond 16 bits (a
// surrogate pair): each shows as one box.
const std::u16string kMidoriTagged = u"\u7DD1\u306E\u4E18 \u0E01\U0001F3B5";
const std::u16string kMidoriShown = u"\u7DD1\u306E\u4E18 \u0E01\u007F";
const std::u16string kBouken = u"\u5192\u967A";
const std::u16string kShiro = u"\u57CE\u306E\u30C6\u30FC\u30DE";
const std::string kLong = "The Long and Winding Theme of the Seventh Castle";

// How far the long title has scrolled on `row`, or -1 when the row shows no window of it.
int scrolledBy(const Picture& p, int row) {
    const std::u16string text = wide(kLong);
    for (int offset = 0; offset + kTitleCells <= static_cast<int>(text.size()); ++offset)
        if (shows(p, row, kTitleCol, text.substr(offset, kTitleCells)))
            return offset;
    return -1;
}

// A long title not highlighted: its start, and an ellipsis in the row's last cell.
::testing::AssertionResult showsCutStart(const Picture& p, int row) {
    return shows(p, row, kTitleCol, wide(kLong).substr(0, kTitleCells - 1) + u"\u2026");
}

std::string titlesRom() {
    Gd3Tag english{"Green Hill", "Quest", "", ""};
    Gd3Tag japanese{"", "", "", ""};
    japanese.titleJapanese = kMidoriTagged;
    japanese.gameJapanese = kBouken;
    Gd3Tag both{"Castle", "Quest", "", ""};
    both.titleJapanese = kShiro;
    both.gameJapanese = kBouken;
    Gd3Tag longTitle{kLong, "Quest", "", ""};
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    int i = 0;
    for (const Gd3Tag& tag : {english, japanese, both, longTitle})
        files.push_back({std::to_string(i++) + ".vgm", SteadyToneTune(440.0, 5.0, tag).vgm});
    return buildRom("titles", files);
}

int titleRow(int tune) {
    return kListTop + 2 * tune;
}

void expectEnglishFirst(const Picture& p) {
    EXPECT_TRUE(shows(p, 1, 5, u"English"));
    EXPECT_TRUE(shows(p, titleRow(0), kTitleCol, kGreenHill, kTitleCells));
    EXPECT_TRUE(shows(p, titleRow(0) + 1, kGameCol, u"Quest"));
    EXPECT_TRUE(shows(p, titleRow(1), kTitleCol, kMidoriShown, kTitleCells)) << "Japanese only";
    EXPECT_TRUE(shows(p, titleRow(1) + 1, kGameCol, kBouken));
    EXPECT_TRUE(shows(p, titleRow(2), kTitleCol, u"Castle", kTitleCells));
    EXPECT_TRUE(shows(p, titleRow(2) + 1, kGameCol, u"Quest"));
}

void expectJapaneseFirst(const Picture& p) {
    EXPECT_TRUE(shows(p, 1, 5, u"\u65E5\u672C\u8A9E"));
    EXPECT_TRUE(shows(p, titleRow(0), kTitleCol, kGreenHill, kTitleCells)) << "English only";
    EXPECT_TRUE(shows(p, titleRow(1), kTitleCol, kMidoriShown, kTitleCells));
    EXPECT_TRUE(shows(p, titleRow(2), kTitleCol, kShiro, kTitleCells));
    EXPECT_TRUE(shows(p, titleRow(2) + 1, kGameCol, kBouken));
}

TEST(TitlesE2E, SelectTogglesTheLanguageAndThePowerCycleKeepsIt) {
    const std::string rom = titlesRom();
    std::vector<std::uint8_t> sram;
    {
        GbaRun run(rom);
        ASSERT_TRUE(run.waitForPlayer());
        EXPECT_EQ(run.status().language, PlayerStatus::kEnglishFirst);
        expectEnglishFirst(run.screen());

        run.press(kKeySelect);
        EXPECT_EQ(run.status().language, PlayerStatus::kJapaneseFirst);
        expectJapaneseFirst(run.screen());
        run.press(kKeySelect);
        expectEnglishFirst(run.screen());
        run.press(kKeySelect);
        run.runFrames(10);
        sram = run.saveData();
    }
    GbaRun again(rom);
    again.restoreSave(sram);
    ASSERT_TRUE(again.waitForPlayer());
    EXPECT_EQ(again.status().language, PlayerStatus::kJapaneseFirst);
    expectJapaneseFirst(again.screen());
}

TEST(TitlesE2E, ALongTitleScrollsWhileHighlighted) {
    GbaRun run(titlesRom());
    ASSERT_TRUE(run.waitForPlayer());
    const int row = titleRow(3);
    // Not highlighted, it shows its start, cut, and stays there.
    run.runFrames(framesFor(3.0));
    EXPECT_TRUE(showsCutStart(run.screen(), row));

    run.press(kKeyDown);
    run.press(kKeyDown);
    run.press(kKeyDown);
    ASSERT_EQ(run.status().tune, 3u);
    EXPECT_EQ(scrolledBy(run.screen(), row), 0) << "a highlighted title first shows its start";
    // It moves on a character at a time to its end, pauses there, and begins again.
    const int last = static_cast<int>(kLong.size()) - kTitleCells;
    int seen = 0;
    bool reachedEnd = false;
    bool backAtStart = false;
    for (int frame = 0; frame < framesFor(20.0) && !backAtStart; ++frame) {
        run.runFrames(1);
        const int offset = scrolledBy(run.screen(), row);
        ASSERT_GE(offset, 0) << "frame " << frame << ": the row shows no part of the title";
        if (reachedEnd) {
            ASSERT_TRUE(offset == last || offset == 0) << "offset " << offset;
            backAtStart = offset == 0;
        } else {
            ASSERT_TRUE(offset == seen || offset == seen + 1) << seen << " to " << offset;
            seen = offset;
            reachedEnd = offset == last;
        }
    }
    EXPECT_TRUE(reachedEnd);
    EXPECT_TRUE(backAtStart);
    // No longer highlighted, the title shows its start again, cut.
    run.press(kKeyUp);
    EXPECT_TRUE(showsCutStart(run.screen(), row));
}

// A long list of tunes with titles and games of kanji, each its own: the title 28 kanji (a whole
// row) that no other title has, so that walking the list shows thousands of characters, far more
// than video memory keeps at once; the game a few kanji and the tune's number.
constexpr int kKanjiTunes = 160;

std::u16string kanjiTitle(int tune) {
    static const std::vector<char16_t> kanji = [] {
        std::vector<char16_t> codes;
        for (char16_t code = 0x4E00; codes.size() < kKanjiTunes * kTitleCells; ++code)
            if (glyph_find(code) != nullptr)
                codes.push_back(code);
        return codes;
    }();
    const auto from = kanji.begin() + static_cast<std::ptrdiff_t>(tune) * kTitleCells;
    return std::u16string(from, from + kTitleCells);
}

std::u16string kanjiGame(int tune) {
    return u"\u57CE\u4E0B\u753A " + wide(std::to_string(tune));
}

// The busiest tune the player keeps up with plays while Down is held across the list for 10 s,
// Up and Down are pressed as fast as the keys are read, and Select twice turns every row to its
// English title and back (more than a frame's room to draw beside that tune): every frame's sound
// is ready in time and the main loop keeps every frame, and once the keys rest the list shows
// the right page whole.
TEST(TitlesE2E, WalkingALongKanjiListLeavesTheSoundItsTime) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    files.push_back({"000.vgm", BusyTune(30.0).vgm});
    for (int i = 1; i < kKanjiTunes; ++i) {
        Gd3Tag tag{"Theme " + std::to_string(i), "Castle " + std::to_string(i), "", ""};
        tag.titleJapanese = kanjiTitle(i);
        tag.gameJapanese = kanjiGame(i);
        char name[16];
        std::snprintf(name, sizeof name, "%03d.vgm", i);
        files.push_back({name, SteadyToneTune(440.0, 1.0, tag).vgm});
    }
    GbaRun run(buildRom("kanji-list", files));
    ASSERT_TRUE(run.waitForPlayer());
    run.press(kKeySelect);
    run.press(kKeyA);
    run.runFrames(30);
    ASSERT_EQ(run.status().state, PlayerStatus::kPlaying);
    ASSERT_EQ(run.status().language, PlayerStatus::kJapaneseFirst);

    std::uint32_t frames = run.status().frames;
    int stalls = 0;
    auto step = [&](std::uint32_t keys, int count) {
        run.hold(keys);
        for (int i = 0; i < count; ++i) {
            run.runFrames(1);
            const PlayerStatus now = run.status();
            stalls += now.frames != frames + 1;
            frames = now.frames;
        }
    };
    step(kKeyDown, framesFor(10.0));
    for (int i = 0; i < 40; ++i) {
        step(kKeyUp, 1);
        step(0, 1);
        step(kKeyDown, 1);
        step(0, 1);
    }
    step(kKeySelect, 1);
    step(0, 1);
    step(kKeySelect, 1);
    step(0, 10);
    EXPECT_EQ(run.status().underruns, 0u);
    EXPECT_EQ(stalls, 0) << "frames the player's main loop did not count";
    EXPECT_EQ(run.status().state, PlayerStatus::kPlaying);

    run.press(kKeyB);  // stopped, the status block names the highlighted tune
    const int cursor = static_cast<int>(run.status().tune);
    // Held for 10 s, Down repeats every 4 frames after 20: some 145 tunes down the list.
    ASSERT_GE(cursor, 140);
    ASSERT_LT(cursor, kKanjiTunes);
    // The highlight stays in the list's last row, the 8 tunes above it shown whole.
    const Picture p = run.screen();
    const int first = cursor - 7;
    for (int i = 0; i < 8; ++i) {
        const int tune = first + i;
        EXPECT_TRUE(shows(p, titleRow(i), 0, i == 7 ? u">" : u" ")) << "tune " << tune;
        EXPECT_TRUE(shows(p, titleRow(i), kTitleCol, kanjiTitle(tune), kTitleCells))
            << "tune " << tune;
        EXPECT_TRUE(shows(p, titleRow(i) + 1, kGameCol, kanjiGame(tune))) << "tune " << tune;
    }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Whether `row` shows `text` starting at some column.
bool rowHolds(const Picture& p, int row, const std::u16string& text) {
    for (int col = 0; col + static_cast<int>(text.size()) <= 30; ++col)
        if (shows(p, row, col, text))
            return true;
    return false;
}

// A tune cut short is no silent gap in the list: its row says why in the player's words, the
// same the window and --info use; a tune with a clock no machine used says so and plays.
TEST(TitlesE2E, ADamagedTuneSaysWhyAndAnOddClockIsNoted) {
    std::vector<std::uint8_t> cut = SteadyToneTune(440.0, 5.0, {"Cut", "", "", ""}).vgm;
    cut.resize(100);
    std::vector<std::uint8_t> odd = SteadyToneTune(440.0, 5.0, {"Odd", "", "", ""}).vgm;
    for (int i = 0; i < 4; ++i)  // the Game Boy's clock (0x80) at 0x3FFFFFFF Hz
        odd[0x80 + i] = i == 3 ? 0x3F : 0xFF;
    GbaRun run(buildRom("damaged", {{"0.vgm", cut}, {"1.vgm", odd}}));
    ASSERT_TRUE(run.waitForPlayer());
    run.runFrames(30);
    const Picture p = run.screen();
    EXPECT_TRUE(rowHolds(p, titleRow(0) + 1, u"damaged header: cut"));
    EXPECT_TRUE(rowHolds(p, titleRow(1) + 1, u"odd clock"));
    run.press(kKeyA);
    run.runFrames(10);
    EXPECT_EQ(run.status().state, PlayerStatus::kStopped) << "A on the damaged tune plays nothing";
    run.press(kKeyDown);
    run.runFrames(5);
    run.press(kKeyA);
    run.runFrames(10);
    EXPECT_EQ(run.status().state, PlayerStatus::kPlaying);
    EXPECT_EQ(run.status().tune, 1u) << "the tune with the odd clock plays";
}

}  // namespace
}  // namespace e2e
