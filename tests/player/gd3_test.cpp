// The GD3 tag: English title and game as Latin-1, a placeholder for everything else.
#include <gtest/gtest.h>

#include <string>

extern "C" {
#include "gd3.h"
}
#include "vgm_fixture.h"

namespace {

Bytes withTag(const std::vector<std::u16string>& strings, int cut = 0) {
    Bytes file = makeVgm({0x66});
    Bytes tag = {'G', 'd', '3', ' ', 0, 1, 0, 0, 0, 0, 0, 0};
    for (const auto& s : strings) {
        for (char16_t c : s) {
            tag.push_back(static_cast<uint8_t>(c));
            tag.push_back(static_cast<uint8_t>(c >> 8));
        }
        tag.push_back(0);
        tag.push_back(0);
    }
    putU32(tag, 8, static_cast<uint32_t>(tag.size() - 12));
    tag.resize(tag.size() - static_cast<size_t>(cut));
    putU32(file, 0x14, static_cast<uint32_t>(file.size() - 0x14));
    file.insert(file.end(), tag.begin(), tag.end());
    putU32(file, 0x04, static_cast<uint32_t>(file.size() - 4));
    return file;
}

int read(const Bytes& file, gd3_text* text) {
    vgm_info info;
    EXPECT_EQ(vgm_read_info(file.data(), static_cast<uint32_t>(file.size()), &info), 0);
    return gd3_read(file.data(), static_cast<uint32_t>(file.size()), &info, text);
}

TEST(Gd3, EnglishTitleAndGameInLatin1) {
    gd3_text text;
    ASSERT_EQ(read(withTag({u"Caf\u00e9 Theme", u"\u30c6\u30fc\u30de", u"\u00c5ngstr\u00f6m Quest",
                            u"x"}),
                   &text),
              0);
    EXPECT_EQ(std::string(text.title), "Caf\xe9 Theme");
    EXPECT_EQ(std::string(text.game), "\xc5ngstr\xf6m Quest");
}

TEST(Gd3, OtherCharactersBecomeThePlaceholder) {
    gd3_text text;
    // A CJK character, a pair of surrogates (one character), a C1 control and a tab.
    ASSERT_EQ(read(withTag({u"a\u65e5b\U0001F3B5c\u0085d\te", u"", u"g", u""}), &text), 0);
    EXPECT_EQ(std::string(text.title),
              "a\x7f"
              "b\x7f"
              "c\x7f"
              "d\x7f"
              "e");
    EXPECT_EQ(std::string(text.game), "g");
}

TEST(Gd3, LongTextsAreCut) {
    gd3_text text;
    std::u16string longTitle(200, u'x');
    ASSERT_EQ(read(withTag({longTitle, u"", u"game", u""}), &text), 0);
    EXPECT_EQ(std::string(text.title), std::string(GD3_TEXT_MAX, 'x'));
    EXPECT_EQ(std::string(text.game), "game");
}

TEST(Gd3, MissingEmptyOrBrokenTags) {
    gd3_text text;
    EXPECT_EQ(read(makeVgm({0x66}), &text), -1);
    EXPECT_EQ(std::string(text.title), "");
    EXPECT_EQ(read(withTag({u"", u"", u"", u""}), &text), -1);
    // Cut in the middle of the game: the title survives.
    EXPECT_EQ(read(withTag({u"Title", u"", u"Game name", u""}, 14), &text), 0);
    EXPECT_EQ(std::string(text.title), "Title");
    Bytes badMagic = withTag({u"Title", u"", u"", u""});
    badMagic[badMagic.size() - 20] ^= 0;  // keep size; break the magic below
    vgm_info info;
    ASSERT_EQ(vgm_read_info(badMagic.data(), static_cast<uint32_t>(badMagic.size()), &info), 0);
    badMagic[info.gd3_offset] = 'X';
    EXPECT_EQ(gd3_read(badMagic.data(), static_cast<uint32_t>(badMagic.size()), &info, &text), -1);
}

}  // namespace
