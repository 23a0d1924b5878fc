// The ROM builder: whole ROMs built from files on disk and read back by an independent parser,
// the progress it reports, the refusals before anything is written, and failures of the
// output that must never end in "ROM created".
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "marlquist/rom/RomBuilder.h"
#include "marlquist/rom/RomTitle.h"
#include "marlquist/tunelist/TuneList.h"
#include "marlquist/tunelist/TunePaths.h"
#include "support/GbfsParser.h"
#include "support/GzipFixtures.h"
#include "support/TestFiles.h"

namespace marlquist {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::GbfsArchive;
using testing::ParseGbfs;
using testing::ReadWholeFile;
using testing::WriteFile;

// One gzip member of data, made with zlib's deflate.
Bytes Gzip(const Bytes& data) {
    return testing::GzipMember(data);
}

// Bytes with the texture of a VGM stream.
Bytes VgmLike(std::size_t length) {
    return testing::VgmLikeData(length, 7);
}

using testing::Concat;

Bytes WithByte(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

Bytes Pattern(std::size_t length, std::uint8_t seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + 3);
    }
    return bytes;
}

std::size_t OpenDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Everything a build told its front end, in order.
struct RecordingProgress : BuildProgress {
    std::vector<std::string> statusTexts;
    std::vector<int> positions;
    std::vector<int> maxima;
    int pumps = 0;
    // Runs at every pump, as the window's other handlers may.
    std::function<void(int pump)> onPump;
    void setStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void setProgressMax(int max) override { maxima.push_back(max); }
    void setProgressPosition(int position) override { positions.push_back(position); }
    void pumpMessages() override {
        ++pumps;
        if (onPump) {
            onPump(pumps);
        }
    }
};

class RomBuilderTest : public ::testing::Test {
  protected:
    std::string PathOf(const std::string& name) const { return folder_.path(name); }

    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.root())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // A player image of size bytes, in the temporary folder.
    std::string MakePlayer(std::size_t size) {
        player_ = Pattern(size, 0xA5);
        WriteFile(PathOf("lutebox.gba"), player_);
        return PathOf("lutebox.gba");
    }

    // A tune file with these bytes and its node (at the root, or under parent).
    Node* AddTune(const std::string& name, const Bytes& bytes, Node* parent = nullptr) {
        WriteFile(PathOf(name), bytes);
        return list_.appendTune(parent, name.substr(0, name.rfind('.')), paths_.add(PathOf(name)));
    }

    // Builds into out.gba with the 1000-byte player unless told otherwise.
    BuildResult Build(const std::string& output = {}, const BuildSettings& settings = {}) {
        if (player_.empty()) {
            MakePlayer(1000);
        }
        output_ = output.empty() ? PathOf("out.gba") : output;
        return BuildRom(list_, PathOf("lutebox.gba"), output_, progress_, settings);
    }

    // Reads the ROM back: the player's bytes first, then an archive whose entries are packed
    // the way the layout demands (aligned, in order, without gaps, padded with zeros).
    std::vector<Bytes> ReadBackEntries() {
        const Bytes rom = ReadWholeFile(output_);
        EXPECT_GE(rom.size(), player_.size());
        EXPECT_TRUE(std::equal(player_.begin(), player_.end(), rom.begin()));
        GbfsArchive archive;
        EXPECT_EQ(ParseGbfs(rom, player_.size(), archive), "");
        EXPECT_EQ(archive.directoryOffset, 32);
        EXPECT_TRUE(archive.reservedZero);
        std::uint64_t expectedOffset = 32 + 32 * std::uint64_t{archive.entryCount};
        std::vector<Bytes> entries;
        for (const auto& entry : archive.entries) {
            EXPECT_TRUE(entry.nameAllZero);
            EXPECT_EQ(entry.dataOffset, expectedOffset);
            const std::uint32_t pad = (16 - entry.length % 16) % 16;
            for (std::uint32_t k = 0; k < pad; ++k) {
                EXPECT_EQ(rom[player_.size() + entry.dataOffset + entry.length + k], 0);
            }
            expectedOffset += entry.length + pad;
            entries.push_back(entry.data);
        }
        EXPECT_EQ(expectedOffset, archive.totalLength);
        return entries;
    }

    testing::TempFolder folder_{"rom-builder"};
    const std::string dir_ = folder_.root().string();
    Bytes player_;
    std::string output_;
    TuneList list_;
    TunePaths paths_;
    RecordingProgress progress_;
};

TEST_F(RomBuilderTest, WorkedExampleGivesTheLayoutAndTheReportsOfCreateRom) {
    const Bytes first = Pattern(100, 1), second = Pattern(40, 2);
    AddTune("first.vgm", first);
    AddTune("second.vgm", second);
    BuildSettings settings;
    settings.decimalSeparator = ",";

    const BuildResult result = Build(PathOf("vgm.gba"), settings);

    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.romSize, 1256u);
    EXPECT_EQ(std::filesystem::file_size(output_), 1256u);
    EXPECT_EQ(ReadBackEntries(), (std::vector<Bytes>{first, second}));
    EXPECT_EQ(progress_.statusTexts,
              (std::vector<std::string>{"Creating ROM...", "Adding first...", "Adding second...",
                                        "ROM created: vgm.gba (0,01Mbit)"}));
    EXPECT_EQ(progress_.maxima, std::vector<int>{1});
    EXPECT_EQ(progress_.positions, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(progress_.pumps, 4);
}

TEST_F(RomBuilderTest, SecondBuildReplacesTheFirst) {
    AddTune("a.vgm", Pattern(5000, 1));
    ASSERT_TRUE(Build().ok);
    list_.clear();
    paths_.clear();
    AddTune("b.vgm", Pattern(10, 2));
    const BuildResult result = Build();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(std::filesystem::file_size(output_), 1000u + 32 + 32 + 16);
    EXPECT_EQ(ReadBackEntries(), std::vector<Bytes>{Pattern(10, 2)});
}

TEST_F(RomBuilderTest, TuneGoneSinceAddedGetsAnEmptyEntryAndNoReport) {
    const Bytes first = Pattern(17, 1), last = Pattern(33, 3);
    AddTune("first.vgm", first);
    AddTune("gone.vgm", Pattern(50, 2));
    AddTune("last.vgm", last);
    std::filesystem::remove(PathOf("gone.vgm"));

    const BuildResult result = Build();

    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(ReadBackEntries(), (std::vector<Bytes>{first, {}, last}));
    EXPECT_EQ(progress_.statusTexts,
              (std::vector<std::string>{"Creating ROM...", "Adding first...", "Adding last...",
                                        "ROM created: out.gba (0.01Mbit)"}));
    EXPECT_EQ(progress_.positions, (std::vector<int>{0, 2, 0}));
    // Named all the same, so that the user learns why its entry is empty.
    ASSERT_EQ(result.unreadTunes.size(), 1u);
    EXPECT_EQ(result.unreadTunes[0].path, PathOf("gone.vgm"));
    EXPECT_EQ(result.unreadTunes[0].reason, PathOf("gone.vgm") + ": " + std::strerror(ENOENT));
    EXPECT_EQ(result.unreadTunes[0].bytesKept, 0u);
    EXPECT_EQ(
        UnreadTuneText(result.unreadTunes[0]),
        PathOf("gone.vgm") + ": " + std::strerror(ENOENT) + " (its entry in the ROM is empty)");
}

TEST_F(RomBuilderTest, CompressedTuneIsStoredInflated) {
    const Bytes vgm = VgmLike(300000);
    AddTune("packed.vgz", Gzip(vgm));
    // Content decides, not the name: gzip data named .vgm is inflated too.
    const Bytes small = VgmLike(77);
    AddTune("packed-too.vgm", Gzip(small));

    const BuildResult result = Build();

    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(ReadBackEntries(), (std::vector<Bytes>{vgm, small}));
}

TEST_F(RomBuilderTest, TuneOfExactlyOneMebibyteNeedsNoPadding) {
    const Bytes tune = Pattern(1048576, 9);
    AddTune("big.vgm", tune);
    AddTune("after.vgm", Pattern(3, 1));

    const BuildResult result = Build();

    ASSERT_TRUE(result.ok) << result.error;
    const auto entries = ReadBackEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], tune);
    EXPECT_EQ(result.romSize, 1000u + 32 + 64 + 1048576 + 16);
}

TEST_F(RomBuilderTest, PlaylistTunesComeFirstAndProgressMovesByNodeIndex) {
    Node* playlist = list_.appendPlaylist(nullptr, "set");
    std::vector<Bytes> tunes;
    for (int i = 0; i < 5; ++i) {
        tunes.push_back(Pattern(20 + i, static_cast<std::uint8_t>(i)));
        AddTune("t" + std::to_string(i) + ".vgm", tunes.back(), i < 3 ? playlist : nullptr);
    }

    const BuildResult result = Build();

    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(ReadBackEntries(), tunes);
    EXPECT_EQ(progress_.maxima, std::vector<int>{5});
    EXPECT_EQ(progress_.positions, (std::vector<int>{1, 2, 3, 4, 5, 0}));
}

TEST_F(RomBuilderTest, OddSizedPlayerPutsTheArchiveAtAnOddOffset) {
    MakePlayer(1001);
    AddTune("a.vgm", Pattern(16, 1));
    AddTune("b.vgm", Pattern(17, 2));

    const BuildResult result = Build();

    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(ReadBackEntries(), (std::vector<Bytes>{Pattern(16, 1), Pattern(17, 2)}));
    EXPECT_EQ(result.romSize, 1001u + 32 + 64 + 16 + 32);
}

TEST_F(RomBuilderTest, TuneThatFailsPartWayKeepsWhatWasDelivered) {
    const Bytes vgm = VgmLike(5000);
    Bytes broken = Gzip(vgm);
    broken[broken.size() - 8] ^= 0xFF;  // the trailer's CRC-32 no longer matches
    AddTune("broken.vgz", broken);
    AddTune("next.vgm", Pattern(8, 1));

    const BuildResult result = Build();

    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(ReadBackEntries(), (std::vector<Bytes>{vgm, Pattern(8, 1)}));
    ASSERT_EQ(result.unreadTunes.size(), 1u);
    EXPECT_EQ(UnreadTuneText(result.unreadTunes[0]),
              PathOf("broken.vgz") +
                  ": damaged gzip data: incorrect data check (its entry in the ROM holds only the "
                  "first 5000 bytes)");
}

TEST_F(RomBuilderTest, EveryTuneNotReadWholeIsNamedWithItsReason) {
    const Bytes vgm = VgmLike(2000);
    const Bytes packed = Gzip(vgm);
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;  // what the tune's path holds
        std::string reason;  // after "<path>: "; empty for a tune read whole
        Bytes entry;
        bool reported;  // gets its "Adding" status
    };
    const Case cases[] = {
        {"whole.vgz", [&](auto& p) { WriteFile(p, packed); }, "", vgm, true},
        {"trailing.vgz",
         [&](auto& p) {
             WriteFile(p, Concat({packed, {0xFF, 0xFF, 0xFF, 0xFF}}));
         },
         "", Concat({vgm, {0xFF, 0xFF, 0xFF, 0xFF}}), true},
        {"method.vgz",
         [&](auto& p) { WriteFile(p, WithByte(packed, 2, 7)); },
         "damaged gzip data: unknown compression method",
         {},
         true},
        {"cut-header.vgz",
         [&](auto& p) { WriteFile(p, Bytes(packed.begin(), packed.begin() + 5)); },
         "damaged gzip data: header cut short",
         {},
         true},
        {"folder.vgm",
         [&](auto& p) { std::filesystem::create_directory(p); },
         "not a regular file",
         {},
         false},
        {"fifo.vgm",
         [&](auto& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "not a regular file",
         {},
         false},
    };
    std::vector<Bytes> expectedEntries;
    std::vector<std::string> expectedReasons, expectedStatus = {"Creating ROM..."};
    for (const Case& c : cases) {
        AddTune(c.name, {});
        std::filesystem::remove(PathOf(c.name));
        c.make(PathOf(c.name));
        expectedEntries.push_back(c.entry);
        if (!c.reason.empty()) {
            expectedReasons.push_back(PathOf(c.name) + ": " + c.reason);
        }
        if (c.reported) {
            expectedStatus.push_back(
                "Adding " + std::string(c.name).substr(0, std::strlen(c.name) - 4) + "...");
        }
    }

    const BuildResult result = Build();

    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(ReadBackEntries(), expectedEntries);
    std::vector<std::string> reasons;
    for (const UnreadTune& tune : result.unreadTunes) {
        reasons.push_back(tune.reason);
        EXPECT_EQ(tune.reason.rfind(tune.path + ": ", 0), 0u);
        EXPECT_EQ(tune.bytesKept, 0u);
    }
    EXPECT_EQ(reasons, expectedReasons);
    expectedStatus.push_back(RomCreatedText(output_, result.romSize, "."));
    EXPECT_EQ(progress_.statusTexts, expectedStatus);
}

TEST_F(RomBuilderTest, ASecondBuildIntoTheSameFileMeanwhileLeavesOneWholeRom) {
    // The first build's list: a large tune, so that its bytes would overrun the second ROM's.
    const Bytes big = Pattern(300000, 1), small = Pattern(50, 2), other = Pattern(20, 3);
    AddTune("big.vgm", big);
    AddTune("small.vgm", small);
    TuneList otherList;
    otherList.appendTune(nullptr, "other", paths_.add(PathOf("other.vgm")));
    WriteFile(PathOf("other.vgm"), other);
    RecordingProgress otherProgress;
    BuildResult second;
    progress_.onPump = [&](int pump) {
        if (pump == 3) {  // the first build has written its first tune
            second = BuildRom(otherList, PathOf("lutebox.gba"), PathOf("out.gba"), otherProgress);
        }
    };

    const BuildResult first = Build();

    ASSERT_TRUE(second.ok) << second.error;
    ASSERT_TRUE(first.ok) << first.error;
    // Whichever finished last owns the name, whole: here the first build.
    EXPECT_EQ(ReadBackEntries(), (std::vector<Bytes>{big, small}));
    EXPECT_EQ(std::filesystem::file_size(PathOf("out.gba")), first.romSize);
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"big.vgm", "lutebox.gba", "other.vgm",
                                                       "out.gba", "small.vgm"}));
}

TEST_F(RomBuilderTest, RomsPastTheCartridgeAreRefusedWithTheirSizeAndFirstTuneOver) {
    // The player is 1000 bytes; the header and directory of two or three tunes 96 or 128.
    const Bytes packed = Gzip(VgmLike(3000));
    struct Tune {
        const char* name;
        Bytes bytes;
    };
    struct Case {
        const char* what;
        std::vector<Tune> tunes;
        std::uint64_t limit;
        const char* firstOver;  // "" when no tune's data is reached
        std::uint64_t romBytes;
        bool started;  // the build began writing before it could know
    };
    const Case cases[] = {
        {"plain tunes: refused before writing",
         {{"a.vgm", Pattern(40, 1)}, {"b.vgm", Pattern(5000, 2)}, {"c.vgm", Pattern(16, 3)}},
         2000,
         "b.vgm",
         1128 + 48 + 5008 + 16,
         false},
        // Counted as nothing before it is read, but the refusal names it: it is the first.
        {"a gzip tune before the plain one that passes",
         {{"g.vgz", packed}, {"p.vgm", Pattern(5000, 2)}},
         3500,
         "g.vgz",
         1096 + 3008 + 5008,
         false},
        {"a gzip tune that passes only once inflated",
         {{"a.vgm", Pattern(40, 1)}, {"g.vgz", packed}, {"c.vgm", Pattern(16, 3)}},
         3000,
         "g.vgz",
         1128 + 48 + 3008 + 16,
         true},
        {"the player and the directory alone",
         {{"a.vgm", Pattern(40, 1)}, {"b.vgm", Pattern(16, 2)}},
         1050,
         "",
         1096 + 48 + 16,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list_.clear();
        paths_.clear();
        progress_ = {};
        std::filesystem::remove_all(folder_.root());
        std::filesystem::create_directories(folder_.root());
        MakePlayer(1000);
        for (const Tune& tune : c.tunes) {
            AddTune(tune.name, tune.bytes);
        }
        WriteFile(PathOf("out.gba"), Pattern(300, 5));  // the last good ROM
        const auto namesBefore = FolderNames();
        BuildSettings settings;
        settings.maxRomBytes = c.limit;

        const BuildResult result = Build({}, settings);

        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.tooLargeForCartridge);
        EXPECT_EQ(result.error, TooLargeForCartridgeText(c.romBytes, false, c.limit,
                                                         *c.firstOver ? PathOf(c.firstOver) : ""));
        EXPECT_EQ(ReadWholeFile(PathOf("out.gba")), Pattern(300, 5));
        EXPECT_EQ(FolderNames(), namesBefore) << "no temporary file is left behind";
        EXPECT_EQ(progress_.statusTexts.empty(), !c.started);
        for (const auto& text : progress_.statusTexts) {
            EXPECT_EQ(text.find("ROM created"), std::string::npos);
        }
    }
}

TEST_F(RomBuilderTest, ThirtyTwoMebibytesFitAndOneByteMoreIsRefused) {
    MakePlayer(1000);
    // A sparse player: the size counts, the bytes are zeros.
    const off_t fits = 32 * 1024 * 1024 - 64 - 112;
    ASSERT_EQ(truncate(PathOf("lutebox.gba").c_str(), fits), 0);
    player_.assign(static_cast<std::size_t>(fits), 0);
    std::copy_n(Pattern(1000, 0xA5).begin(), 1000, player_.begin());
    AddTune("a.vgm", Pattern(100, 1));

    BuildResult result = Build();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.romSize, kCartridgeBytes);
    EXPECT_EQ(ReadBackEntries(), std::vector<Bytes>{Pattern(100, 1)});

    ASSERT_EQ(truncate(PathOf("lutebox.gba").c_str(), fits + 1), 0);
    result = Build();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error,
              "The ROM would be 33554433 bytes long, more than the 33554432 bytes (32 MiB) of "
              "cartridge a GBA can address: " +
                  PathOf("a.vgm") +
                  " is the first tune that does not fit. Remove some tunes; ROM creation "
                  "aborted.");
    EXPECT_EQ(std::filesystem::file_size(PathOf("out.gba")), kCartridgeBytes);
}

TEST(RomTitleTest, TheOutputsNameInTheCharactersTheHeaderAllows) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/u/vgm.gba", "VGM"},
        {"My Tunes 2024.gba", "MY TUNES 202"},
        {"/r/Rock'n Roll! (Best).gba", "ROCK'N ROLL!"},
        {"/r/a.b_c-d&e.gba", "A.B_C-D&E"},
        {"/r/(  mega   drive  ).gba", "MEGA DRIVE"},
        {"/r/Ã¼"
         "berâmix.gba",
         "BER MIX"},
        {"/r/noextension", "NOEXTENSION"},
        {"/r/æ¥æ¬.gba", "LUTEBOX"},
        {"/r/.gba", "LUTEBOX"},
        {"/r/1234567890ab cd.gba", "1234567890AB"},
        {"/r/1234567890a cd.gba", "1234567890A"},  // no space left at the cut
    };
    for (const auto& [path, title] : cases) {
        EXPECT_EQ(RomTitleFor(path), title) << path;
    }
}

TEST_F(RomBuilderTest, APlayerWithAGbaHeaderIsTitledAfterTheRomWithItsComplementKept) {
    Bytes player = Pattern(1000, 0xA5);
    player[0xB2] = 0x96;
    player_ = player;
    WriteFile(PathOf("lutebox.gba"), player);
    AddTune("a.vgm", Pattern(40, 1));

    const BuildResult result = Build(PathOf("Chip Classics.gba"));

    ASSERT_TRUE(result.ok) << result.error;
    const Bytes rom = ReadWholeFile(output_);
    Bytes expected(player.begin(), player.end());
    const std::string title = "CHIP CLASSIC";
    std::copy(title.begin(), title.end(), expected.begin() + 0xA0);
    int sum = 0;
    for (int i = 0xA0; i <= 0xBC; ++i) {
        sum += expected[static_cast<std::size_t>(i)];
    }
    expected[0xBD] = static_cast<std::uint8_t>(-(sum + 0x19));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), rom.begin()));
}

TEST_F(RomBuilderTest, FullDiskEndsTheBuildWithAnErrorNamingTheFile) {
    AddTune("a.vgm", Pattern(100, 1));
    const std::size_t descriptors = OpenDescriptorCount();

    const BuildResult result = Build("/dev/full");

    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("/dev/full"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find(std::strerror(ENOSPC)), std::string::npos) << result.error;
    for (const auto& text : progress_.statusTexts) {
        EXPECT_EQ(text.find("ROM created"), std::string::npos);
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST_F(RomBuilderTest, OutputOrPlayerThatCannotBeOpenedEndsTheBuild) {
    AddTune("a.vgm", Pattern(100, 1));
    MakePlayer(10);
    const std::size_t descriptors = OpenDescriptorCount();

    BuildResult result = Build(PathOf("no-such-folder/out.gba"));
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(PathOf("no-such-folder/out.gba")), std::string::npos);

    // A player that opens but cannot be read: the ROM it would replace stays as it was, and
    // nothing is left beside it.
    ASSERT_TRUE(std::filesystem::create_directory(PathOf("folder-player")));
    WriteFile(PathOf("out.gba"), Pattern(77, 4));
    const auto namesBefore = FolderNames();
    result = BuildRom(list_, PathOf("folder-player"), PathOf("out.gba"), progress_);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(PathOf("folder-player")), std::string::npos) << result.error;
    EXPECT_EQ(ReadWholeFile(PathOf("out.gba")), Pattern(77, 4));
    EXPECT_EQ(FolderNames(), namesBefore);

    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    for (const auto& text : progress_.statusTexts) {
        EXPECT_EQ(text.find("ROM created"), std::string::npos);
    }
}

TEST_F(RomBuilderTest, RefusalsComeBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        BuildSettings settings;
        const char* expected;
    };
    BuildSettings fewTunes;
    fewTunes.maxTunes = 2;
    BuildSettings smallArchive;
    // A gzip file counts nothing before it is read: the plain files alone must pass.
    smallArchive.maxArchiveBytes = 32 + 3 * 32 + 48 + 16 - 1;
    const Case cases[] = {
        {"more tunes than the entry count holds", fewTunes, "at most"},
        {"more data than the 32-bit fields hold", smallArchive, "at most"},
    };
    AddTune("a.vgm", Pattern(40, 1));
    AddTune("b.vgm", Pattern(16, 2));
    AddTune("c.vgz", Gzip(VgmLike(16)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        progress_ = {};
        const BuildResult result = Build({}, c.settings);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find(c.expected), std::string::npos) << result.error;
        EXPECT_FALSE(std::filesystem::exists(output_));
        EXPECT_TRUE(progress_.statusTexts.empty());
    }
}

TEST_F(RomBuilderTest, RealLimitsRefuseTooManyTunesAndTooMuchData) {
    // Tunes need not exist to count: 65536 nodes of missing files.
    for (int i = 0; i <= 65535; ++i) {
        list_.appendTune(nullptr, "t", paths_.add(PathOf("missing" + std::to_string(i) + ".vgm")));
    }
    BuildResult result = Build();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("65536 tunes"), std::string::npos) << result.error;
    EXPECT_FALSE(std::filesystem::exists(output_));

    list_.clear();
    paths_.clear();
    // Two sparse tunes of 2 GiB: together they pass the archive's 32-bit fields.
    for (const char* name : {"huge1.vgm", "huge2.vgm"}) {
        AddTune(name, {});
        ASSERT_EQ(truncate(PathOf(name).c_str(), off_t{2} * 1024 * 1024 * 1024), 0);
    }
    result = Build();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("4294967295"), std::string::npos) << result.error;
    EXPECT_FALSE(std::filesystem::exists(output_));
}

TEST_F(RomBuilderTest, CompressedDataPastTheLimitEndsTheBuildCleanly) {
    // Two members: the last member's trailer tells of only 16 bytes, so only the build itself
    // can notice that the data passes the limit.
    Bytes twoMembers = Gzip(VgmLike(4000));
    const Bytes second = Gzip(VgmLike(16));
    twoMembers.insert(twoMembers.end(), second.begin(), second.end());
    AddTune("two.vgz", twoMembers);
    BuildSettings settings;
    settings.maxArchiveBytes = 1024;
    MakePlayer(1000);
    WriteFile(PathOf("out.gba"), Pattern(300, 5));  // the last good ROM
    const auto namesBefore = FolderNames();
    const std::size_t descriptors = OpenDescriptorCount();

    const BuildResult result = Build({}, settings);

    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(PathOf("two.vgz")), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("1024"), std::string::npos) << result.error;
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_EQ(ReadWholeFile(PathOf("out.gba")), Pattern(300, 5));
    EXPECT_EQ(FolderNames(), namesBefore) << "no temporary file is left behind";
}

TEST_F(RomBuilderTest, OutputThatIsATuneOfTheListIsRefused) {
    AddTune("a.vgm", Pattern(40, 1));
    const BuildResult result = Build(PathOf("./a.vgm"));
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(PathOf("a.vgm")), std::string::npos) << result.error;
    EXPECT_EQ(ReadWholeFile(PathOf("a.vgm")), Pattern(40, 1));
}

TEST_F(RomBuilderTest, PlayerImageIsRecognisedByFileNotBySpelling) {
    const std::string player = MakePlayer(64);
    ASSERT_EQ(mkdir(PathOf("x").c_str(), 0755), 0);
    ASSERT_EQ(symlink(player.c_str(), PathOf("link.gba").c_str()), 0);
    ASSERT_EQ(link(player.c_str(), PathOf("hard.gba").c_str()), 0);
    WriteFile(PathOf("LUTEBOX.GBA"), Pattern(64, 1));  // another file on a case-sensitive disk
    struct Case {
        std::string output;
        bool isPlayer;
    };
    const Case cases[] = {
        {player, true},
        {PathOf("x/../lutebox.gba"), true},
        {dir_ + "//./lutebox.gba", true},
        {PathOf("link.gba"), true},
        {PathOf("hard.gba"), true},
        {PathOf("LUTEBOX.GBA"), false},
        {PathOf("Lutebox.gba"), false},  // does not exist: a different name
        {PathOf("vgm.gba"), false},
    };
    AddTune("a.vgm", Pattern(40, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(IsPlayerImage(c.output, player), c.isPlayer);
        if (c.isPlayer) {
            const BuildResult result = BuildRom(list_, player, c.output, progress_);
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error, kIsPlayerText);
            EXPECT_EQ(ReadWholeFile(player), player_);
        }
    }
    // Neither exists: only the spellings can tell.
    EXPECT_TRUE(IsPlayerImage(PathOf("x/../none.gba"), PathOf("none.gba")));
    EXPECT_FALSE(IsPlayerImage(PathOf("other.gba"), PathOf("none.gba")));
}

TEST(RomBuilderChecksTest, PlayerPathAndExistence) {
    EXPECT_EQ(PlayerPathIn("/opt/marlquist"), "/opt/marlquist/lutebox.gba");
    EXPECT_EQ(PlayerPathIn("/opt/marlquist/"), "/opt/marlquist/lutebox.gba");
    EXPECT_FALSE(PlayerExists("/tmp"));
    EXPECT_FALSE(PlayerExists("/no/such/lutebox.gba"));
}

// The programs' folder is bin/ of a prefix; the player may stand beside them, in the prefix's
// share/marlquist/, both, or neither (or a folder of its name stands in the way).
TEST(RomBuilderChecksTest, PlayerIsLookedForBesideTheProgramThenInTheSharedFolder) {
    testing::TempFolder prefix("player-lookup");
    const std::string bin = prefix.path("bin");
    const std::string beside = bin + "/lutebox.gba";
    const std::string installed = prefix.path("share/marlquist/lutebox.gba");
    struct Case {
        const char* layout;
        bool besideFile, besideFolder, installedFile;
        std::string expected;
    };
    const Case cases[] = {
        {"beside only", true, false, false, beside},
        {"installed only", false, false, true, installed},
        {"both: the copy beside wins", true, false, true, beside},
        {"neither: beside, to be refused", false, false, false, beside},
        {"a folder beside is no player", false, true, true, installed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        std::filesystem::remove_all(prefix.root());
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(prefix.path("share/marlquist"));
        if (c.besideFile) {
            WriteFile(beside, {1, 2, 3});
        }
        if (c.besideFolder) {
            std::filesystem::create_directories(beside);
        }
        if (c.installedFile) {
            WriteFile(installed, {4, 5, 6});
        }
        EXPECT_EQ(PlayerPathFor(bin), c.expected);
        EXPECT_EQ(PlayerPathFor(bin + "/"), c.expected);
        EXPECT_EQ(PlayerExists(PlayerPathFor(bin)), c.besideFile || c.installedFile);
    }
    // Without a known folder only the working folder's file can be meant, as before.
    EXPECT_EQ(PlayerPathFor(""), "lutebox.gba");
}

TEST(RomBuilderChecksTest, CountTunesCountsTuneNodesAtEveryDepth) {
    TuneList list;
    TunePaths paths;
    EXPECT_EQ(CountTunes(list), 0u);
    Node* empty = list.appendPlaylist(nullptr, "empty");
    (void)empty;
    EXPECT_EQ(CountTunes(list), 0u);
    Node* playlist = list.appendPlaylist(nullptr, "set");
    list.appendTune(playlist, "a", paths.add("/a.vgm"));
    list.appendTune(playlist, "b", paths.add("/b.vgm"));
    list.appendTune(nullptr, "c", paths.add("/c.vgm"));
    EXPECT_EQ(CountTunes(list), 3u);
}

TEST(RomCreatedTextTest, NamesTheFileAndRoundsMegabitsWithTheSeparatorGiven) {
    struct Case {
        std::string path;
        std::uint64_t size;
        std::string separator;
        std::string expected;
    };
    const Case cases[] = {
        {"/home/u/vgm.gba", 1256, ".", "ROM created: vgm.gba (0.01Mbit)"},
        {"/home/u/vgm.gba", 1256, ",", "ROM created: vgm.gba (0,01Mbit)"},
        {"rom.gba", 0, ".", "ROM created: rom.gba (0.00Mbit)"},
        {"/r/a.gba", 131072 * 3, ".", "ROM created: a.gba (3.00Mbit)"},
        {"/r/a.gba", 4194304, "\xD9\xAB",
         "ROM created: a.gba (32\xD9\xAB"
         "00Mbit)"},
        {"/r/a.gba", 655 * 1024, ".", "ROM created: a.gba (5.12Mbit)"},  // 5.1171875
        {"/r/a.gba", 33554432 + 60000, ".", "ROM created: a.gba (256.46Mbit)"},
        // Exact halves round as printf's "%0.2f" rounds them: to the even digit.
        {"/r/a.gba", 16384, ".", "ROM created: a.gba (0.12Mbit)"},
        {"/r/a.gba", 49152, ".", "ROM created: a.gba (0.38Mbit)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RomCreatedText(c.path, c.size, c.separator), c.expected);
    }
}

}  // namespace
}  // namespace marlquist
