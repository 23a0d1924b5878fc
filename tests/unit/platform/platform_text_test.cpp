// The two comparisons: caseless paths and the locale word sort.
#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "marlquist/platform/Text.h"

namespace marlquist::platform {
namespace {

TEST(Caseless, FoldsValidUtf8AndKeepsOtherBytes) {
    struct Case {
        std::string a, b;
        int expected;
    };
    const Case cases[] = {
        {"ABC", "abc", 0},        {"abc", "abd", -1},
        {"ab", "abc", -1},        {"\xC3\x84", "\xC3\xA4", 0},  // Ä ä
        {"\xE2\x84\xAA", "k", 0},                               // Kelvin sign folds to k
        {"Z", "\xC3\xA4", -1},  // ASCII before other letters, like their bytes
        {"\xFF", "\xFE", 1},    // not UTF-8: bytes as they are
        {"A\xFF", "a\xFF", 0},    {"\xC3\x84\xFF", "\xC3\xA4\xFF", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareCaseless(c.a, c.b), c.expected) << c.a << " | " << c.b;
        EXPECT_EQ(compareCaseless(c.b, c.a), -c.expected) << c.a << " | " << c.b;
    }
}

std::vector<std::string> sorted(std::vector<std::string> words, const std::string& locale) {
    std::stable_sort(words.begin(), words.end(), [&](const std::string& a, const std::string& b) {
        return compareWordSort(a, b, locale) < 0;
    });
    return words;
}

// The same properties under the root rules (what C and POSIX give) and under real locales.
TEST(WordSort, HasTheWordSortPropertiesInEveryLocale) {
    for (const char* locale : {"C", "POSIX", "C.UTF-8", "", "en_US.UTF-8", "de_DE", "fr_FR@euro"}) {
        SCOPED_TRACE(locale);
        using V = std::vector<std::string>;
        EXPECT_EQ(sorted({"Cherry", "banana", "Apple"}, locale), (V{"Apple", "banana", "Cherry"}));
        EXPECT_EQ(sorted({"x9", "x10"}, locale), (V{"x10", "x9"}));
        EXPECT_EQ(sorted({"ABC", "Abc", "abc"}, locale), (V{"abc", "Abc", "ABC"}));
        EXPECT_EQ(sorted({"cop", "co-op", "con"}, locale), (V{"con", "co-op", "cop"}));
        EXPECT_EQ(sorted({"abd", "ab'c", "abb"}, locale), (V{"abb", "ab'c", "abd"}));
        EXPECT_NE(compareWordSort("co-op", "coop", locale), 0) << "still a fixed order";
    }
}

TEST(WordSort, FollowsTheLocale) {
    // Swedish puts ä after z; German sorts it with a.
    EXPECT_LT(compareWordSort("\xC3\xA4", "z", "de_DE.UTF-8"), 0);
    EXPECT_GT(compareWordSort("\xC3\xA4", "z", "sv_SE.UTF-8"), 0);
}

}  // namespace
}  // namespace marlquist::platform

namespace marlquist::platform {
namespace {

// Sorting by keys must give the very order of the comparison, also for bytes that are not
// UTF-8 and for captions that differ only in punctuation or case.
TEST(WordSortKey, OrdersLikeTheComparison) {
    const char* saved = std::setlocale(LC_COLLATE, nullptr);
    const std::string previous = saved != nullptr ? saved : "C";
    std::setlocale(LC_COLLATE, "C");
    const std::vector<std::string> words = {
        "Apple", "banana", "Cherry",   "x9",       "x10",          "abc", "Abc", "ABC", "co-op",
        "coop",  "con",    "cop",      "ab'c",     "abb",          "",    "a b", "ab",  "\xFF",
        "\xFE",  "a\xFF",  "\xC3\xA4", "\xC3\x84", "\xE2\x82\xAC", "z"};
    for (const std::string& a : words) {
        for (const std::string& b : words) {
            const std::string ka = wordSortKey(a), kb = wordSortKey(b);
            const int byKey = ka < kb ? -1 : (ka == kb ? 0 : 1);
            EXPECT_EQ(byKey, compareWordSort(a, b)) << a << " | " << b;
        }
    }
    std::setlocale(LC_COLLATE, previous.c_str());
}

}  // namespace
}  // namespace marlquist::platform
