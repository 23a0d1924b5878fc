// The archive reader: entries by index, found where the image ends or at 256-byte steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

extern "C" {
#include "gbfs.h"
}
#include "vgm_fixture.h"

namespace {

Bytes archive(const std::vector<Bytes>& entries) {
    Bytes a(32 + 32 * entries.size(), 0);
    std::memcpy(a.data(), "PinEightGBFS\r\n\x1a\n", 16);
    a[20] = 32;
    a[22] = static_cast<uint8_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        putU32(a, 32 + 32 * i + 24, static_cast<uint32_t>(entries[i].size()));
        putU32(a, 32 + 32 * i + 28, static_cast<uint32_t>(a.size()));
        a.insert(a.end(), entries[i].begin(), entries[i].end());
        a.resize((a.size() + 15) / 16 * 16, 0);
    }
    putU32(a, 16, static_cast<uint32_t>(a.size()));
    return a;
}

TEST(Gbfs, EntriesByIndexIncludingEmptyOnes) {
    Bytes a = archive({{1, 2, 3}, {}, {9, 8, 7, 6, 5}});
    gbfs_archive g;
    ASSERT_EQ(gbfs_open(&g, a.data(), static_cast<uint32_t>(a.size())), 0);
    EXPECT_EQ(g.count, 3u);
    uint32_t len;
    const uint8_t* e = gbfs_entry(&g, 2, &len);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Bytes(e, e + len), (Bytes{9, 8, 7, 6, 5}));
    e = gbfs_entry(&g, 1, &len);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(gbfs_entry(&g, 3, &len), nullptr);
}

TEST(Gbfs, FoundAt256ByteStepsAfterTheImage) {
    Bytes rom(0x300, 0xAA);
    Bytes a = archive({{1}});
    rom.insert(rom.end(), a.begin(), a.end());
    gbfs_archive g;
    ASSERT_EQ(gbfs_find(&g, rom.data() + 0x100, rom.data() + rom.size()), 0);
    EXPECT_EQ(g.base, rom.data() + 0x300);
    EXPECT_EQ(gbfs_find(&g, rom.data() + 0x80, rom.data() + rom.size()), -1);  // off the grid
    EXPECT_EQ(g.count, 0u);
}

TEST(Gbfs, DamagedArchivesGiveNoEntryOutsideIt) {
    Bytes a = archive({{1, 2, 3}, {4}});
    putU32(a, 32 + 24, 0x7FFFFFFF);  // entry 0 longer than the archive
    a[22] = 200;                     // more entries than the directory holds
    gbfs_archive g;
    ASSERT_EQ(gbfs_open(&g, a.data(), static_cast<uint32_t>(a.size())), 0);
    EXPECT_LE(g.count * 32 + 32, a.size());
    uint32_t len = 99;
    EXPECT_EQ(gbfs_entry(&g, 0, &len), nullptr);
    EXPECT_EQ(len, 0u);
    Bytes none(64, 0);
    EXPECT_EQ(gbfs_open(&g, none.data(), static_cast<uint32_t>(none.size())), -1);
    EXPECT_EQ(gbfs_open(&g, a.data(), 16), -1);
}

}  // namespace

namespace {

struct NameCase {
    const char* name;
    std::string field;  // the name field's bytes, zero-padded to 24
    std::u16string shown;
};

class GbfsNameCases : public ::testing::TestWithParam<NameCase> {};

// An untagged tune shows its file's name: decoded from UTF-8 (a stray byte as Latin-1), without
// its last extension, cut where the field ends without a zero.
TEST_P(GbfsNameCases, NameShownAsText) {
    const NameCase& c = GetParam();
    std::uint8_t field[GBFS_NAME_MAX] = {};
    std::memcpy(field, c.field.data(), std::min<std::size_t>(c.field.size(), GBFS_NAME_MAX));
    std::uint16_t out[GBFS_NAME_MAX + 1];
    const unsigned n = gbfs_name_text(field, out, GBFS_NAME_MAX);
    EXPECT_EQ(std::u16string(out, out + n), c.shown);
    EXPECT_EQ(out[n], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Names, GbfsNameCases,
    ::testing::Values(NameCase{"none", "", u""},
                      NameCase{"extension_dropped", "sunrise.vgm", u"sunrise"},
                      NameCase{"last_extension_only", "act.1.vgz", u"act.1"},
                      NameCase{"leading_dot_kept", ".vgm", u".vgm"},
                      NameCase{"utf8", "caf\xc3\xa9 \xe7\xb7\x91.vgm", u"caf\u00e9 \u7dd1"},
                      NameCase{"stray_byte_latin1", "caf\xe9.vgm", u"caf\u00e9"},
                      NameCase{"beyond_16_bits_and_controls_boxed", "\xf0\x9f\x8e\xb5\x01x",
                               u"\u007f\u007fx"},
                      NameCase{"whole_field_without_zero", "abcdefghijklmnopqrstuvwxyz",
                               u"abcdefghijklmnopqrstuvwx"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Gbfs, NameFieldOfAnEntry) {
    Bytes a = archive({{1}, {2}});
    const char name[] = "second.vgm";
    std::memcpy(a.data() + 32 + 32 + 0, name, sizeof name);
    gbfs_archive g;
    ASSERT_EQ(gbfs_open(&g, a.data(), static_cast<uint32_t>(a.size())), 0);
    ASSERT_NE(gbfs_name(&g, 1), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(gbfs_name(&g, 1)), "second.vgm");
    EXPECT_EQ(gbfs_name(&g, 0)[0], 0) << "an archive that names nothing";
    EXPECT_EQ(gbfs_name(&g, 2), nullptr);
}

}  // namespace
