// The layout of a tune's second row: game, chips, rate and length each in cells of their own,
// a blank between two, an ellipsis where a part is cut, and the parts giving way in the order
// the layout states.
#include <gtest/gtest.h>

#include <string>

extern "C" {
#include "row_layout.h"
#include "timefmt.h"
}

namespace {

constexpr unsigned kCol = 3;
constexpr unsigned kWidth = 27;  // the row's cells after its indent

struct Laid {
    row_part part[ROW_PARTS];
};

Laid lay(unsigned game, unsigned chips, unsigned rate, unsigned length, unsigned width = kWidth) {
    const unsigned lengths[ROW_PARTS] = {game, chips, rate, length};
    Laid l{};
    row_layout(lengths, kCol, width, l.part);
    return l;
}

// The row as text: each part's cells filled with its letter ('g', 'c', 'r', 'l'), '~' for an
// ellipsis, '.' for a blank.
std::string picture(const Laid& l, unsigned width = kWidth) {
    std::string row(width, '.');
    const char letter[ROW_PARTS] = {'g', 'c', 'r', 'l'};
    for (unsigned i = 0; i < ROW_PARTS; ++i) {
        const row_part& p = l.part[i];
        for (unsigned c = 0; c < p.cells; ++c)
            row[p.col - kCol + c] = p.cut && c + 1 == p.cells ? '~' : letter[i];
    }
    return row;
}

struct Case {
    const char* name;
    unsigned game, chips, rate, length;
    const char* row;
};

class RowLayoutCases : public ::testing::TestWithParam<Case> {};

TEST_P(RowLayoutCases, PartsStandWhereTheRuleSays) {
    const Case& c = GetParam();
    EXPECT_EQ(picture(lay(c.game, c.chips, c.rate, c.length)), c.row);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowLayoutCases,
    ::testing::Values(
        Case{"all_fit", 6, 3, 5, 4, "gggggg.......ccc.rrrrr.llll"},
        Case{"no_game_no_rate", 0, 7, 0, 9, "..........ccccccc.lllllllll"},
        Case{"game_gives_way_first", 20, 7, 0, 4, "ggggggggggggg~.ccccccc.llll"},
        // The rate goes before the chips are cut, and the game takes back its cells.
        Case{"rate_goes_before_chips", 20, 10, 5, 4, "gggggggggg~.cccccccccc.llll"},
        // A Mega Drive tune with a long game: the game keeps 8 cells, the chips are cut.
        Case{"chips_cut_after_the_rate", 20, 15, 5, 9, "ggggggg~.ccccccc~.lllllllll"},
        // The chips keep 8 cells; then the game goes (a cell would show only its ellipsis), and
        // the chips take back the cell that leaves.
        Case{"game_goes_before_chips_below_8", 20, 15, 5, 17, "cccccccc~.lllllllllllllllll"},
        Case{"length_last", 20, 30, 5, 27, "lllllllllllllllllllllllllll"},
        Case{"length_cut_when_alone_too_long", 0, 0, 0, 40, "llllllllllllllllllllllllll~"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever the lengths, the parts keep their order and their own cells inside the row, a blank
// between two; a part is cut only when its text is longer, and shows all but its ellipsis cell.
TEST(RowLayout, NoPartEverOverlapsAnotherOrLeavesTheRow) {
    const unsigned sizes[] = {0, 1, 2, 5, 8, 9, 12, 16, 27, 40, 300};
    for (unsigned g : sizes)
        for (unsigned c : sizes)
            for (unsigned r : {0u, 5u})
                for (unsigned l : {4u, 9u, 11u}) {
                    const Laid laid = lay(g, c, r, l);
                    const unsigned lengths[ROW_PARTS] = {g, c, r, l};
                    unsigned next = kCol;
                    for (unsigned i = 0; i < ROW_PARTS; ++i) {
                        const row_part& p = laid.part[i];
                        SCOPED_TRACE(::testing::Message()
                                     << g << "," << c << "," << r << "," << l << " part " << i);
                        ASSERT_LE(p.cells, lengths[i]);
                        EXPECT_EQ(p.cut != 0, p.cells != 0 && p.cells < lengths[i]);
                        EXPECT_EQ(p.shown, p.cut ? p.cells - 1 : p.cells);
                        EXPECT_FALSE(p.cut && p.cells < 2) << "an ellipsis alone";
                        if (p.cells == 0)
                            continue;
                        ASSERT_GE(p.col, next);
                        next = p.col + p.cells + 1u;
                        ASSERT_LE(p.col + p.cells, kCol + kWidth);
                    }
                    // The length is whole while it fits the row.
                    EXPECT_EQ(laid.part[ROW_LENGTH].cells, l);
                    // The right group ends at the row's last cell.
                    EXPECT_EQ(laid.part[ROW_LENGTH].col + l, kCol + kWidth);
                }
}

// The length a row shows: one pass and its loop, each rounded to the nearest second as the
// window's tool tip rounds them, so that the two never differ by a second.
TEST(RowLength, OnePassAndItsLoopRoundedAsTheWindowRounds) {
    constexpr std::uint32_t kSecond = 44100;
    const struct {
        std::uint32_t pass, loop;
        const char* text;
    } cases[] = {
        {95 * kSecond, 64 * kSecond, "1:35+1:04"},
        {94 * kSecond + kSecond / 2, 0, "1:35"},  // a half second rounds up
        {94 * kSecond + kSecond / 2 - 1, 0, "1:34"},
        {59 * kSecond + kSecond - 1, kSecond / 2, "1:00+0:01"},
        {0, 0, "0:00"},
        {3600 * kSecond, 0, "60:00"},
    };
    for (const auto& c : cases) {
        char out[24];
        const int n = format_length(out, c.pass, c.loop);
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), c.text);
        EXPECT_STREQ(out, c.text);
    }
}

}  // namespace
