// The file-system operations the tune list relies on.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "marlquist/platform/FileSystem.h"

namespace marlquist::platform {
namespace {

namespace fs = std::filesystem;

class Folder : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "marlquist-platform-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }

    std::string write(const std::string& name, const std::string& bytes = "x") {
        const fs::path file = fs::path(root) / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }

    std::string root;
};

TEST(FullPath, ResolvesByTextAlone) {
    const std::pair<std::string, std::string> cases[] = {
        {"/a/b/c.vgm", "/a/b/c.vgm"},
        {"/a//b/./c.vgm", "/a/b/c.vgm"},
        {"/a/b/../c.vgm", "/a/c.vgm"},
        {"/../../c.vgm", "/c.vgm"},
        {"/a/b/", "/a/b"},
        {"/", "/"},
        {"/a/..", "/"},
        {"/a/b/../../..", "/"},
        {"/a/.hidden/x", "/a/.hidden/x"},
        {"/a/...", "/a/..."},
    };
    for (const auto& [path, full] : cases) {
        EXPECT_EQ(fullPath(path), full) << path;
    }
    EXPECT_EQ(fullPath("c.vgm", "/base/folder"), "/base/folder/c.vgm");
    EXPECT_EQ(fullPath("../c.vgm", "/base/folder/"), "/base/c.vgm");
    EXPECT_EQ(fullPath("x.vgm"), currentFolder() + "/x.vgm");
}

TEST_F(Folder, KindsFollowLinksAndCountOnlyRegularFiles) {
    const std::string file = write("a.vgm");
    fs::create_symlink(file, root + "/link.vgm");
    fs::create_symlink(root + "/gone", root + "/dangling.vgm");
    fs::create_directory_symlink(root, root + "/self");
    ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0600), 0);
    EXPECT_EQ(kindOf(file), PathKind::File);
    EXPECT_EQ(kindOf(root + "/link.vgm"), PathKind::File);
    EXPECT_EQ(kindOf(root + "/dangling.vgm"), PathKind::Missing);
    EXPECT_EQ(kindOf(root + "/pipe"), PathKind::Missing);
    EXPECT_EQ(kindOf(root), PathKind::Folder);
    EXPECT_EQ(kindOf(root + "/self"), PathKind::Folder);
    EXPECT_EQ(kindOf(""), PathKind::Missing);
    EXPECT_EQ(kindOf(std::string(10000, 'a')), PathKind::Missing);
    EXPECT_EQ(fileIdOf(root + "/self"), fileIdOf(root));
    EXPECT_NE(fileIdOf(file), fileIdOf(root));
    EXPECT_FALSE(fileIdOf(root + "/dangling.vgm"));
}

TEST_F(Folder, ListingIsSortedCaselessWithByteOrderTies) {
    for (const char* name : {"b", "B", "a", ".hidden", "C", "\xC3\xA4", "\xC3\x84", "\xFF"}) {
        write(name);
    }
    fs::create_directory(root + "/sub");
    const auto names = listFolder(root);
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "a", "B", "b", "C", "sub", "\xC3\x84",
                                                "\xC3\xA4", "\xFF"}));
    EXPECT_FALSE(listFolder(root + "/missing"));
    EXPECT_FALSE(listFolder(root + "/b"));
}

TEST_F(Folder, ReadingGivesTheBytesOrTheReason) {
    const std::string bytes("a\0b\r\n\xFF", 6);
    const std::string file = write("f", bytes);
    std::string out = "old";
    EXPECT_EQ(readWholeFile(file, out), 0);
    EXPECT_EQ(out, bytes);
    EXPECT_EQ(readWholeFile(root + "/missing", out), ENOENT);
    EXPECT_EQ(errorText(ENOENT), "No such file or directory");
    EXPECT_EQ(readWholeFile(root, out), EISDIR);
    ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0600), 0);
    EXPECT_EQ(readWholeFile(root + "/pipe", out), EINVAL);
    EXPECT_EQ(readWholeFile("/proc/self/mem", out), EIO);
}

}  // namespace
}  // namespace marlquist::platform
