// FileOutput and MemoryOutput: every failed write, seek or close must show in error(), with
// the path, so that a build can tell a complete ROM from a broken one.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "marlquist/rom/Output.h"
#include "support/GbfsParser.h"
#include "support/TestFiles.h"

// Fault injection for the descriptor under test. These definitions take the place of libc's
// write() and close() in this test program only; every other descriptor goes straight to the
// kernel.
namespace {
std::atomic<int> gFaultFd{-1};
std::atomic<int> gWriteChunk{0};           // > 0: each write moves at most this many bytes
std::atomic<bool> gInterruptEvery{false};  // every other write fails with EINTR
std::atomic<int> gWriteCalls{0};
std::atomic<bool> gFailClose{false};
}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
    if (fd == gFaultFd.load()) {
        int call = gWriteCalls.fetch_add(1);
        if (gInterruptEvery.load() && call % 2 == 0) {
            errno = EINTR;
            return -1;
        }
        if (gWriteChunk.load() > 0 && count > static_cast<size_t>(gWriteChunk.load())) {
            count = static_cast<size_t>(gWriteChunk.load());
        }
    }
    return syscall(SYS_write, fd, buf, count);
}

extern "C" int close(int fd) {
    long result = syscall(SYS_close, fd);
    if (fd == gFaultFd.load() && gFailClose.load()) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(result);
}

namespace marlquist {
namespace {

using testing::ReadWholeFile;

class FileOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("marlquist-output-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        gFaultFd = -1;
        gWriteChunk = 0;
        gInterruptEvery = false;
        gWriteCalls = 0;
        gFailClose = false;
        std::filesystem::remove_all(dir_);
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

TEST_F(FileOutputTest, WritesSeeksAndOverwritesInPlace) {
    std::string error;
    auto out = FileOutput::create(path("rom.gba"), error);
    ASSERT_NE(out, nullptr) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(out->write("abcdefgh", 8));
    EXPECT_TRUE(out->seek(2));
    EXPECT_TRUE(out->write("XY", 2));
    EXPECT_EQ(out->position(), 4u);
    EXPECT_EQ(out->size(), 8u);
    EXPECT_TRUE(out->seek(12));
    EXPECT_EQ(out->size(), 8u) << "a seek alone writes nothing";
    EXPECT_TRUE(out->write("z", 1));
    EXPECT_EQ(out->size(), 13u);
    EXPECT_TRUE(out->close());
    EXPECT_FALSE(out->failed());

    std::vector<std::uint8_t> want = {'a', 'b', 'X', 'Y', 'e', 'f', 'g', 'h', 0, 0, 0, 0, 'z'};
    EXPECT_EQ(ReadWholeFile(path("rom.gba")), want);
}

TEST_F(FileOutputTest, CreateReplacesAnExistingFile) {
    std::string error;
    {
        auto out = FileOutput::create(path("rom.gba"), error);
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(out->write("a long first version", 20));
    }
    auto out = FileOutput::create(path("rom.gba"), error);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->write("new", 3));
    ASSERT_TRUE(out->close());
    EXPECT_EQ(ReadWholeFile(path("rom.gba")), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
}

TEST_F(FileOutputTest, CreateFailureNamesThePathAndReason) {
    struct Case {
        std::string path;
        int err;
    };
    std::vector<Case> cases = {
        {path("no-such-folder/rom.gba"), ENOENT},
        {dir_.string(), EISDIR},
        {std::string(), ENOENT},
        {path("nul") + std::string(1, '\0') + "x", ENOENT},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(FileOutput::create(c.path, error), nullptr) << c.path;
        EXPECT_EQ(error, c.path + ": " + std::strerror(c.err));
    }
}

TEST_F(FileOutputTest, FullDeviceFailsTheWriteAndEveryLaterCall) {
    std::string error;
    auto out = FileOutput::create("/dev/full", error);
    ASSERT_NE(out, nullptr) << error;
    EXPECT_FALSE(out->write("x", 1));
    const std::string first = out->error();
    EXPECT_EQ(first, std::string("/dev/full: cannot write: ") + std::strerror(ENOSPC));
    EXPECT_TRUE(out->failed());
    EXPECT_FALSE(out->seek(0));
    EXPECT_FALSE(out->write("y", 1));
    EXPECT_FALSE(out->close()) << "close reports the earlier failure";
    EXPECT_EQ(out->error(), first) << "the first failure is the one kept";
}

TEST_F(FileOutputTest, SeekFailureIsReported) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    std::string error;
    auto out = FileOutput::create(path("pipe"), error);
    ASSERT_NE(out, nullptr) << error;
    EXPECT_FALSE(out->seek(100));
    EXPECT_EQ(out->error(), path("pipe") + ": cannot seek: " + std::strerror(ESPIPE));
    EXPECT_FALSE(out->write("x", 1));
}

TEST_F(FileOutputTest, ShortAndInterruptedWritesAreCompleted) {
    std::vector<std::uint8_t> data(10000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    }
    std::string error;
    auto out = FileOutput::create(path("rom.gba"), error);
    ASSERT_NE(out, nullptr);
    gFaultFd = testing::FindOpenFd(path("rom.gba"));
    ASSERT_GE(gFaultFd.load(), 0);
    gWriteChunk = 333;
    gInterruptEvery = true;
    EXPECT_TRUE(out->write(data.data(), data.size())) << out->error();
    EXPECT_GT(gWriteCalls.load(), 2 * 30) << "the fault injection did not reach the output";
    gFaultFd = -1;
    EXPECT_EQ(out->size(), data.size());
    ASSERT_TRUE(out->close());
    EXPECT_EQ(ReadWholeFile(path("rom.gba")), data);
}

TEST_F(FileOutputTest, FailedCloseIsReported) {
    std::string error;
    auto out = FileOutput::create(path("rom.gba"), error);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->write("data", 4));
    gFaultFd = testing::FindOpenFd(path("rom.gba"));
    ASSERT_GE(gFaultFd.load(), 0);
    gFailClose = true;
    EXPECT_FALSE(out->close());
    EXPECT_EQ(out->error(), path("rom.gba") + ": cannot close: " + std::strerror(EIO));
    EXPECT_FALSE(out->close()) << "a second close still reports the failure";
    EXPECT_FALSE(out->write("x", 1));
}

TEST_F(FileOutputTest, WriteAfterCloseFails) {
    std::string error;
    auto out = FileOutput::create(path("rom.gba"), error);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->close());
    EXPECT_FALSE(out->write("x", 1));
    EXPECT_TRUE(out->failed());
}

TEST(MemoryOutputTest, SeekPastTheEndLeavesZerosBehind) {
    MemoryOutput out;
    ASSERT_TRUE(out.write("ab", 2));
    ASSERT_TRUE(out.seek(5));
    ASSERT_TRUE(out.write("c", 1));
    ASSERT_TRUE(out.seek(1));
    ASSERT_TRUE(out.write("Z", 1));
    EXPECT_EQ(out.bytes(), (std::vector<std::uint8_t>{'a', 'Z', 0, 0, 0, 'c'}));
    EXPECT_EQ(out.position(), 2u);
    EXPECT_EQ(out.size(), 6u);
}

TEST(MemoryOutputTest, FailAfterWritesWhatFitsThenFailsForGood) {
    MemoryOutput out(5);
    EXPECT_TRUE(out.write("abc", 3));
    EXPECT_FALSE(out.write("defg", 4));
    EXPECT_EQ(out.bytes(), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 'e'}));
    EXPECT_TRUE(out.failed());
    EXPECT_FALSE(out.seek(0));
    EXPECT_FALSE(out.write("x", 0 + 1));
}

}  // namespace
}  // namespace marlquist
