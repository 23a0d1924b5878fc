// FileOutput and the tests' MemoryOutput: every failed write, seek or close must show in the
// operation's ErrorState, with the path, so that a build can tell a complete ROM from a broken
// one; and a regular file is replaced only by a whole new one.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "marlquist/rom/Output.h"
#include "marlquist/rom/TemporaryFiles.h"
#include "support/GbfsParser.h"
#include "support/MemoryOutput.h"
#include "support/TestFiles.h"
#include "support/WithoutRootRights.h"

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

using testing::MemoryOutput;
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

    // The names in the test folder, to see that no temporary file is left behind.
    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The descriptor of the one file the output has open in the test folder.
    int outputFd() const {
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (std::filesystem::read_symlink(entry.path(), ec).parent_path() == dir_) {
                return std::stoi(entry.path().filename().string());
            }
        }
        return -1;
    }

    std::filesystem::path dir_;
    ErrorState errors_;
};

TEST_F(FileOutputTest, WritesSeeksAndOverwritesInPlace) {
    FileOutput out(errors_);
    ASSERT_TRUE(out.open(path("rom.gba"))) << errors_.message();
    EXPECT_TRUE(out.write("abcdefgh", 8));
    EXPECT_TRUE(out.seek(2));
    EXPECT_TRUE(out.write("XY", 2));
    EXPECT_EQ(out.position(), 4u);
    EXPECT_EQ(out.size(), 8u);
    EXPECT_TRUE(out.seek(12));
    EXPECT_EQ(out.size(), 8u) << "a seek alone writes nothing";
    EXPECT_TRUE(out.write("z", 1));
    EXPECT_EQ(out.size(), 13u);
    EXPECT_TRUE(out.commit());
    EXPECT_FALSE(out.failed());

    std::vector<std::uint8_t> want = {'a', 'b', 'X', 'Y', 'e', 'f', 'g', 'h', 0, 0, 0, 0, 'z'};
    EXPECT_EQ(ReadWholeFile(path("rom.gba")), want);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"rom.gba"});
}

TEST_F(FileOutputTest, TheTargetChangesOnlyAtTheCommit) {
    for (const TemporaryFileKind kind :
         {TemporaryFileKind::UnnamedWhereSupported, TemporaryFileKind::Named}) {
        SCOPED_TRACE(kind == TemporaryFileKind::Named ? "named" : "unnamed");
        testing::WriteFile(path("rom.gba"), {'o', 'l', 'd'});
        FileOutput out(errors_, kind);
        ASSERT_TRUE(out.open(path("rom.gba")));
        ASSERT_TRUE(out.write("new", 3));
        EXPECT_EQ(ReadWholeFile(path("rom.gba")), (std::vector<std::uint8_t>{'o', 'l', 'd'}))
            << "the file being replaced stays whole while the new one is written";
        ASSERT_TRUE(out.commit()) << errors_.message();
        EXPECT_EQ(ReadWholeFile(path("rom.gba")), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
        EXPECT_EQ(folderNames(), std::vector<std::string>{"rom.gba"});
    }
}

TEST_F(FileOutputTest, AnUnnamedFileHasNoNameUntilTheCommit) {
    const int probe = ::open(dir_.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (probe < 0) {
        GTEST_SKIP() << "this file system makes no unnamed files: " << std::strerror(errno);
    }
    ::close(probe);
    testing::WriteFile(path("rom.gba"), {'o', 'l', 'd'});
    FileOutput out(errors_);
    ASSERT_TRUE(out.open(path("rom.gba")));
    ASSERT_TRUE(out.write("new", 3));
    // Open in the folder, yet nothing there that a SIGKILL now would leave behind.
    EXPECT_GE(outputFd(), 0);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"rom.gba"});
    ASSERT_TRUE(out.commit()) << errors_.message();
    EXPECT_EQ(ReadWholeFile(path("rom.gba")), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(folderNames(), std::vector<std::string>{"rom.gba"});
}

TEST_F(FileOutputTest, ASignalThatEndsTheProcessTakesTheNamedTemporaryFileWithIt) {
    testing::WriteFile(path("rom.gba"), {'o', 'l', 'd'});
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Whatever the test runner was started with: default actions, nothing blocked.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
                std::signal(s, SIG_DFL);
            }
            RemoveTemporaryFilesOnSignals();
            ErrorState errors;
            FileOutput out(errors, TemporaryFileKind::Named);
            const char opened = out.open(path("rom.gba")) && out.write("partial", 7) ? 'y' : 'n';
            (void)!::write(ready[1], &opened, 1);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char opened = 0;
        EXPECT_EQ(::read(ready[0], &opened, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(opened, 'y');
        EXPECT_EQ(folderNames().size(), 2u) << "the temporary file stands beside the target";

        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << "ended by the signal itself, status " << status;
        EXPECT_EQ(folderNames(), std::vector<std::string>{"rom.gba"});
        EXPECT_EQ(ReadWholeFile(path("rom.gba")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    }
}

TEST_F(FileOutputTest, AWritableFileInAFolderClosedToNewFilesIsWrittenInPlace) {
    // Others may enter the folder and write the file, but not create a file beside it.
    ::chmod(dir_.c_str(), 0755);
    testing::WriteFile(path("rom.gba"), {'o', 'l', 'd'});
    ::chmod(path("rom.gba").c_str(), 0666);
    const std::string outcome = testing::RunWithoutRootRights([&] {
        ErrorState errors;
        FileOutput out(errors);
        if (!out.open(path("rom.gba")) || !out.write("new", 3) || !out.commit()) {
            return errors.message();
        }
        return std::string("built");
    });
    EXPECT_EQ(outcome, "built");
    EXPECT_EQ(ReadWholeFile(path("rom.gba")), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(folderNames(), std::vector<std::string>{"rom.gba"});
}

TEST_F(FileOutputTest, AnOutputNeverCommittedLeavesTheTargetAndNoTemporaryFile) {
    testing::WriteFile(path("rom.gba"), {'o', 'l', 'd'});
    struct Case {
        const char* what;
        bool failWrite;
        bool failClose;
    };
    for (const Case& c : {Case{"abandoned", false, false}, Case{"a write failed", true, false},
                          Case{"the close failed", false, true}}) {
        for (const TemporaryFileKind kind :
             {TemporaryFileKind::UnnamedWhereSupported, TemporaryFileKind::Named}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(kind == TemporaryFileKind::Named ? "named" : "unnamed");
            ErrorState errors;
            {
                FileOutput out(errors, kind);
                ASSERT_TRUE(out.open(path("rom.gba")));
                ASSERT_TRUE(out.write("new data", 8));
                if (c.failWrite) {
                    EXPECT_FALSE(out.seek(std::uint64_t{1} << 63));
                }
                gFaultFd = outputFd();
                gFailClose = c.failClose;
                if (c.failWrite || c.failClose) {
                    EXPECT_FALSE(out.commit());
                    EXPECT_FALSE(errors.message().empty());
                }
            }
            gFaultFd = -1;
            gFailClose = false;
            EXPECT_EQ(ReadWholeFile(path("rom.gba")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
            EXPECT_EQ(folderNames(), std::vector<std::string>{"rom.gba"});
        }
    }
}

TEST_F(FileOutputTest, ANewFileGetsTheUsualPermissionsAndLinksStay) {
    const mode_t oldMask = ::umask(027);
    testing::WriteFile(path("real.gba"), {'o'});
    ASSERT_EQ(::chmod(path("real.gba").c_str(), 0600), 0);
    std::filesystem::create_symlink("real.gba", path("link.gba"));
    for (const char* name : {"fresh.gba", "link.gba"}) {
        SCOPED_TRACE(name);
        FileOutput out(errors_);
        ASSERT_TRUE(out.open(path(name))) << errors_.message();
        ASSERT_TRUE(out.write("rom", 3));
        ASSERT_TRUE(out.commit()) << errors_.message();
    }
    ::umask(oldMask);
    struct stat fresh {
    }, real{};
    ASSERT_EQ(::stat(path("fresh.gba").c_str(), &fresh), 0);
    EXPECT_EQ(fresh.st_mode & 07777, 0640u) << "0666 under the umask, as for any new file";
    // Written through the link, as writing in place would: the link still leads to the ROM.
    EXPECT_TRUE(std::filesystem::is_symlink(path("link.gba")));
    EXPECT_EQ(ReadWholeFile(path("real.gba")), (std::vector<std::uint8_t>{'r', 'o', 'm'}));
    ASSERT_EQ(::stat(path("real.gba").c_str(), &real), 0);
    EXPECT_EQ(real.st_mode & 07777, 0640u);
}

TEST_F(FileOutputTest, OpenFailureNamesThePathAndReason) {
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
        ErrorState errors;
        FileOutput out(errors);
        EXPECT_FALSE(out.open(c.path)) << c.path;
        EXPECT_EQ(errors.message(), c.path + ": " + std::strerror(c.err));
    }
}

TEST_F(FileOutputTest, FullDeviceFailsTheWriteAndEveryLaterCall) {
    FileOutput out(errors_);
    ASSERT_TRUE(out.open("/dev/full")) << errors_.message();
    EXPECT_FALSE(out.write("x", 1));
    const std::string first = errors_.message();
    EXPECT_EQ(first, std::string("/dev/full: cannot write: ") + std::strerror(ENOSPC));
    EXPECT_TRUE(out.failed());
    EXPECT_FALSE(out.seek(0));
    EXPECT_FALSE(out.write("y", 1));
    EXPECT_FALSE(out.commit()) << "the commit reports the earlier failure";
    EXPECT_EQ(errors_.message(), first) << "the first failure is the one kept";
}

TEST_F(FileOutputTest, AFifoIsWrittenInPlaceAndCannotSeek) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    FileOutput out(errors_);
    ASSERT_TRUE(out.open(path("pipe"))) << errors_.message();
    EXPECT_EQ(folderNames(), std::vector<std::string>{"pipe"}) << "no temporary file beside it";
    EXPECT_FALSE(out.seek(100));
    EXPECT_EQ(errors_.message(), path("pipe") + ": cannot seek: " + std::strerror(ESPIPE));
    EXPECT_FALSE(out.write("x", 1));
}

TEST_F(FileOutputTest, ShortAndInterruptedWritesAreCompleted) {
    std::vector<std::uint8_t> data(10000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    }
    FileOutput out(errors_);
    ASSERT_TRUE(out.open(path("rom.gba")));
    gFaultFd = outputFd();
    ASSERT_GE(gFaultFd.load(), 0);
    gWriteChunk = 333;
    gInterruptEvery = true;
    EXPECT_TRUE(out.write(data.data(), data.size())) << errors_.message();
    EXPECT_GT(gWriteCalls.load(), 2 * 30) << "the fault injection did not reach the output";
    gFaultFd = -1;
    EXPECT_EQ(out.size(), data.size());
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(ReadWholeFile(path("rom.gba")), data);
}

TEST_F(FileOutputTest, FailedCloseIsReported) {
    FileOutput out(errors_);
    ASSERT_TRUE(out.open(path("rom.gba")));
    ASSERT_TRUE(out.write("data", 4));
    gFaultFd = outputFd();
    ASSERT_GE(gFaultFd.load(), 0);
    gFailClose = true;
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(errors_.message(), path("rom.gba") + ": cannot close: " + std::strerror(EIO));
    EXPECT_FALSE(out.commit()) << "a second commit still reports the failure";
    EXPECT_FALSE(out.write("x", 1));
    EXPECT_FALSE(std::filesystem::exists(path("rom.gba")));
}

TEST_F(FileOutputTest, WriteAfterCommitFails) {
    FileOutput out(errors_);
    ASSERT_TRUE(out.open(path("rom.gba")));
    ASSERT_TRUE(out.commit());
    EXPECT_FALSE(out.write("x", 1));
    EXPECT_TRUE(out.failed());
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
