// The player's screen read cell by cell: each 8x8 cell compared with the glyph the player's
// fonts have for a character (Latin-1 from its own font, the rest from the wide table, a box for
// what neither has), ink against background whatever the colour.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>

#include "GbaRun.h"

extern "C" {
#include "font.h"
#include "glyphs.h"
}

namespace e2e {

inline std::u16string wide(const std::string& latin1) {
    return std::u16string(latin1.begin(), latin1.end());
}

inline const std::uint8_t* glyphFor(char16_t code) {
    if (code <= 0xFF)
        return font_glyphs[font_index(static_cast<std::uint8_t>(code))];
    const std::uint8_t* g = glyph_find(code);
    return g ? g : font_glyphs[FONT_PLACEHOLDER - 0x20];
}

inline std::uint32_t pixel(const Picture& p, int x, int y) {
    const std::size_t at = 3 * static_cast<std::size_t>(y * p.width + x);
    return p.rgb[at] << 16 | p.rgb[at + 1] << 8 | p.rgb[at + 2];
}

// The screen's background: colour 0, which the bottom-right corner's last pixel keeps (no glyph
// of the font inks its cell's last column and row).
inline bool sameInk(const Picture& p, int row, int col, char16_t code) {
    const std::uint32_t background = pixel(p, 239, 159);
    const std::uint8_t* rows = glyphFor(code);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((pixel(p, col * 8 + x, row * 8 + y) != background) != (((rows[y] >> x) & 1) != 0))
                return false;
    return true;
}

// The cells from `col` on show `text`, followed by blanks up to `cells` cells.
inline ::testing::AssertionResult shows(const Picture& p, int row, int col,
                                        const std::u16string& text, int cells = 0) {
    const int n = std::max(cells, static_cast<int>(text.size()));
    for (int i = 0; i < n; ++i) {
        const char16_t code = i < static_cast<int>(text.size()) ? text[i] : u' ';
        if (!sameInk(p, row, col + i, code)) {
            std::ostringstream why;
            why << "row " << row << ", column " << col + i << " does not show U+" << std::hex
                << static_cast<int>(code);
            return ::testing::AssertionFailure() << why.str();
        }
    }
    return ::testing::AssertionSuccess();
}

// The whole row of 30 cells shows `text` (padded with blanks).
inline ::testing::AssertionResult rowShows(const Picture& p, int row, const std::u16string& text) {
    return shows(p, row, 0, text, 30);
}

// `text` right-aligned in the row's 30 cells after `left` (which starts the row).
inline std::u16string row(const std::u16string& left, const std::u16string& right) {
    return left + std::u16string(30 - left.size() - right.size(), u' ') + right;
}

}  // namespace e2e
