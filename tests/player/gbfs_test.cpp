// The archive reader: entries by index, found where the image ends or at 256-byte steps.
#include <gtest/gtest.h>

#include <cstring>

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
