// marlquist-cli -o: the program run as a user runs it, its exit codes, what it prints where,
// and the ROM it writes compared with one built in this process from the same list.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "marlquist/rom/RomBuilder.h"
#include "marlquist/rom/TuneReader.h"
#include "marlquist/tunelist/AddPath.h"
#include "marlquist/tunelist/TuneList.h"
#include "marlquist/tunelist/TunePaths.h"
#include "support/GzipFixtures.h"

extern char** environ;

namespace marlquist {
namespace {

namespace fs = std::filesystem;

std::string Pattern(std::size_t length, char seed) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>(seed + i * 5 + 1);
    }
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program with arguments as given (never through a shell), standard output and
// error each into a file, or error into a terminal when errTerminal is set.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& dir, bool errTerminal = false,
                   const std::string& stdoutTo = {}) {
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const std::string outPath = stdoutTo.empty() ? dir + "/.stdout" : stdoutTo;
    const std::string errPath = dir + "/.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    int master = -1, slave = -1;
    if (errTerminal) {
        winsize size{};
        size.ws_col = 60;
        size.ws_row = 24;
        EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        posix_spawn_file_actions_adddup2(&actions, slave, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    Outcome outcome;
    pid_t pid;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (errTerminal) {
        close(slave);
        char chunk[4096];
        for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) {
            outcome.err.append(chunk, static_cast<std::size_t>(n));
        }
        close(master);
    }
    waitpid(pid, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = stdoutTo.empty() ? ReadFile(outPath) : std::string();
    if (!errTerminal) {
        outcome.err = ReadFile(errPath);
    }
    return outcome;
}

struct NullProgress : BuildProgress {
    void setStatusText(const std::string&) override {}
    void setProgressMax(int) override {}
    void setProgressPosition(int) override {}
    void pumpMessages() override {}
};

class BuildCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/build-command-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        player_ = Path("player.gba");
        WriteFile(player_, Pattern(1000, 'p'));
        ASSERT_TRUE(fs::create_directory(Path("tunes")));
        WriteFile(Path("tunes/first.vgm"), Pattern(100, 'a'));
        WriteFile(Path("tunes/second.vgm"), Pattern(40, 'b'));
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    Outcome Cli(const std::vector<std::string>& args, bool errTerminal = false) {
        return RunProgram(MARLQUIST_CLI_PATH, args, dir_, errTerminal);
    }

    // A copy of the program in a folder of its own, for the player it looks for beside itself.
    std::string InstalledCopy() {
        fs::create_directory(Path("bin"));
        fs::copy_file(MARLQUIST_CLI_PATH, Path("bin/marlquist-cli"));
        return Path("bin/marlquist-cli");
    }

    // The ROM the builder makes in this process from the same paths.
    std::string BuiltInProcess(const std::vector<std::string>& paths) {
        TuneList list;
        TunePaths tunePaths;
        for (const auto& p : paths) {
            AddPath(list, tunePaths, nullptr, p);
        }
        NullProgress progress;
        const BuildResult result = BuildRom(list, player_, Path("expected.gba"), progress);
        EXPECT_TRUE(result.ok) << result.error;
        return ReadFile(Path("expected.gba"));
    }

    std::string dir_;
    std::string player_;
};

TEST_F(BuildCommandTest, BuildsTheSameBytesAsTheBuilderAndPrintsTheStatus) {
    const Outcome outcome = Cli({"-o", Path("vgm.gba"), "--player", player_, Path("tunes")});

    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "ROM created: vgm.gba (0.01Mbit)\n");
    EXPECT_EQ(outcome.err, "");  // not a terminal: no progress bar
    const std::string rom = ReadFile(Path("vgm.gba"));
    EXPECT_EQ(rom.size(), 1256u);
    EXPECT_EQ(rom, BuiltInProcess({Path("tunes")}));
}

TEST_F(BuildCommandTest, DrawsAProgressBarOnlyOnATerminal) {
    const Outcome outcome = Cli({"-o", Path("vgm.gba"), "--player", player_, Path("tunes")},
                                /*errTerminal=*/true);

    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("Adding second..."), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("[########################]"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "ROM created: vgm.gba (0.01Mbit)\n");
}

// The copy in bin/ of a prefix (dir_): the player beside it, else the one in the prefix's
// share/marlquist, and --player before both.
TEST_F(BuildCommandTest, LooksForThePlayerBesideItselfThenInTheSharedFolder) {
    const std::string cli = InstalledCopy();
    const std::string output = Path("vgm.gba");
    auto startsWith = [](const std::string& rom, const std::string& player) {
        return rom.compare(0, player.size(), player) == 0;
    };

    Outcome outcome = RunProgram(cli, {"-o", output, Path("tunes")}, dir_);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.err, std::string(kPlayerMissingText) + "\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(fs::exists(output));

    fs::create_directories(Path("share/marlquist"));
    const std::string installed = Pattern(1000, 'i');
    WriteFile(Path("share/marlquist/lutebox.gba"), installed);
    outcome = RunProgram(cli, {"-o", output, Path("tunes")}, dir_);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE(startsWith(ReadFile(output), installed));

    fs::copy_file(player_, Path("bin/lutebox.gba"));
    outcome = RunProgram(cli, {"-o", output, Path("tunes")}, dir_);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(ReadFile(output), BuiltInProcess({Path("tunes")}));

    const std::string named = Pattern(1000, 'n');
    WriteFile(Path("named.gba"), named);
    outcome = RunProgram(cli, {"-o", output, "--player", Path("named.gba"), Path("tunes")}, dir_);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE(startsWith(ReadFile(output), named));
}

TEST_F(BuildCommandTest, StopsWithoutWritingWhenTheBuildCannotGoAhead) {
    fs::create_directory(Path("empty"));
    WriteFile(Path("empty.m3u"), "");
    fs::create_symlink(player_, Path("player-link.gba"));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {"no tunes",
         {"-o", Path("out.gba"), "--player", player_, Path("empty"), Path("empty.m3u")},
         "There are no tunes in the list, ROM creation aborted.\n"},
        {"a player that is not there",
         {"-o", Path("out.gba"), "--player", Path("none.gba"), Path("tunes")},
         Path("none.gba") + " was not found, ROM creation aborted.\n"},
        {"the output is the player, through a link",
         {"-o", Path("player-link.gba"), "--player", player_, Path("tunes")},
         std::string(kIsPlayerText) + "\n"},
        {"the output is the player, spelt another way",
         {"-o", Path("tunes/../player.gba"), "--player", player_, Path("tunes")},
         std::string(kIsPlayerText) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = Cli(c.args);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.out, "");
        EXPECT_FALSE(fs::exists(Path("out.gba")));
        EXPECT_EQ(ReadFile(player_), Pattern(1000, 'p'));
    }
}

TEST_F(BuildCommandTest, FullDiskIsAnErrorNotASuccess) {
    const Outcome outcome = Cli({"-o", "/dev/full", "--player", player_, Path("tunes")});

    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("/dev/full"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(std::strerror(ENOSPC)), std::string::npos) << outcome.err;
}

TEST_F(BuildCommandTest, StatusThatCannotBePrintedIsAnError) {
    const Outcome outcome =
        RunProgram(MARLQUIST_CLI_PATH, {"-o", Path("vgm.gba"), "--player", player_, Path("tunes")},
                   dir_, false, "/dev/full");

    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("standard output"), std::string::npos) << outcome.err;
}

TEST_F(BuildCommandTest, SortsTheRootBeforeBuildingWhenAsked) {
    const Outcome outcome = Cli({"--sort-root", "-o", Path("vgm.gba"), "--player", player_,
                                 Path("tunes/second.vgm"), Path("tunes/first.vgm")});

    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(ReadFile(Path("vgm.gba")),
              BuiltInProcess({Path("tunes/first.vgm"), Path("tunes/second.vgm")}));
}

// Bytes as a string, for the files these tests write.
std::string AsText(const testing::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(BuildCommandTest, TunesNotReadWholeAreNamedAfterTheRomIsBuilt) {
    // What the reader gets out of a cut member: the bytes its deflate data decodes to.
    auto DecodableBytes = [this](const testing::Bytes& file) {
        WriteFile(Path("probe.vgz"), AsText(file));
        TuneReader* reader = TuneOpen(Path("probe.vgz"), "rb");
        std::vector<char> buf(kCopyBufferSize);
        std::size_t total = 0;
        for (std::int32_t n; (n = TuneRead(reader, buf.data(), kCopyBufferSize)) > 0;) {
            total += static_cast<std::size_t>(n);
        }
        TuneClose(reader);
        fs::remove(Path("probe.vgz"));
        return total;
    };
    const testing::Bytes vgm = testing::VgmLikeData(3000, 1);
    testing::Bytes badCrc = testing::GzipMember(vgm);
    badCrc[badCrc.size() - 8] ^= 0x55;
    const testing::Bytes cut = testing::Bytes(badCrc.begin(), badCrc.begin() + badCrc.size() / 2);
    ASSERT_GT(DecodableBytes(cut), 0u);
    WriteFile(Path("tunes/bad-crc.vgz"), AsText(badCrc));
    WriteFile(Path("tunes/cut.vgz"), AsText(cut));

    const Outcome outcome = Cli({"-o", Path("vgm.gba"), "--player", player_, Path("tunes")});

    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.out.rfind("ROM created: vgm.gba (", 0), 0u) << outcome.out;
    EXPECT_EQ(outcome.err,
              Path("tunes/bad-crc.vgz") +
                  ": damaged gzip data: incorrect data check (its entry in the ROM "
                  "holds only the first 3000 bytes)\n" +
                  Path("tunes/cut.vgz") + ": gzip data cut short (its entry in the ROM " +
                  "holds only the first " + std::to_string(DecodableBytes(cut)) + " bytes)\n")
        << outcome.err;
    EXPECT_EQ(ReadFile(Path("vgm.gba")), BuiltInProcess({Path("tunes")}));
}

TEST_F(BuildCommandTest, GzipTunesWithBytesAfterTheirMemberAreNotRefused) {
    // Forty-two tunes of 100 KB that barely compress, each followed by four bytes that a size
    // guess would take for the member's length: about 4 GiB by that guess, 4 MiB in truth.
    std::mt19937 random(42);
    for (int i = 0; i < 42; ++i) {
        testing::Bytes data(100 * 1024);
        for (auto& byte : data) {
            byte = static_cast<std::uint8_t>(random());
        }
        WriteFile(Path("tunes/t" + std::to_string(i) + ".vgz"),
                  AsText(testing::GzipMember(data)) + "\xFF\xFF\xFF\xFF");
    }

    const Outcome outcome = Cli({"-o", Path("vgm.gba"), "--player", player_, Path("tunes")});

    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(ReadFile(Path("vgm.gba")), BuiltInProcess({Path("tunes")}));
}

TEST_F(BuildCommandTest, AFailedBuildLeavesThePreviousRomAsItWas) {
    // A player that exists but fails when read: the build ends after the output was opened.
    fs::create_symlink("/proc/self/mem", Path("failing-player.gba"));
    WriteFile(Path("vgm.gba"), "the last good ROM");

    const Outcome outcome =
        Cli({"-o", Path("vgm.gba"), "--player", Path("failing-player.gba"), Path("tunes")});

    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find(Path("failing-player.gba")), std::string::npos) << outcome.err;
    EXPECT_EQ(ReadFile(Path("vgm.gba")), "the last good ROM");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".stderr", ".stdout", "failing-player.gba",
                                               "player.gba", "tunes", "vgm.gba"}));
}

TEST_F(BuildCommandTest, ARomPastTheCartridgeIsRefusedAndTheOldOneStays) {
    const std::uint64_t mib32 = 32 * 1024 * 1024;
    fs::create_directory(Path("packed"));
    WriteFile(Path("packed/big.vgz"), AsText(testing::GzipMember(testing::VgmLikeData(5000, 1))));
    struct Case {
        const char* what;
        std::uint64_t playerSize;  // sparse: only the size counts
        std::string folder;
        std::uint64_t romSize;
        std::string firstOver;
    };
    const Case cases[] = {
        // Known before anything is written: plain tunes.
        {"plain tunes", mib32 - 100, Path("tunes"), mib32 - 100 + 96 + 112 + 48,
         Path("tunes/first.vgm")},
        // Known only once inflated, with most of the ROM written by then.
        {"a gzip tune", mib32 - 3000, Path("packed"), mib32 - 3000 + 64 + 5008,
         Path("packed/big.vgz")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Path("big-player.gba"), "");
        fs::resize_file(Path("big-player.gba"), c.playerSize);
        WriteFile(Path("vgm.gba"), "the last good ROM");
        WriteFile(Path(".stdout"), "");
        WriteFile(Path(".stderr"), "");
        std::vector<std::string> namesBefore;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            namesBefore.push_back(entry.path().filename().string());
        }
        std::sort(namesBefore.begin(), namesBefore.end());

        const Outcome outcome =
            Cli({"-o", Path("vgm.gba"), "--player", Path("big-player.gba"), c.folder});

        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err,
                  TooLargeForCartridgeText(c.romSize, false, kCartridgeBytes, c.firstOver) + "\n");
        EXPECT_EQ(ReadFile(Path("vgm.gba")), "the last good ROM");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, namesBefore);
    }
}

// The names in folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// True when process pid has a file open in folder (the new ROM, named or not).
bool HasFileOpenIn(pid_t pid, const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        if (fs::read_symlink(entry.path(), ec).parent_path() == folder) {
            return true;
        }
    }
    return false;
}

TEST_F(BuildCommandTest, ABuildKilledMidwayLeavesTheFolderAsItWas) {
    // The build is held at a known point without any hook in the program: the test holds a
    // write lease on the player, so the program's open of it waits (up to the system's
    // lease-break time) after the output was opened, and the test is told when it does.
    const int notice = SIGRTMIN + 1;
    sigset_t noticeSet;
    sigemptyset(&noticeSet);
    sigaddset(&noticeSet, notice);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &noticeSet, nullptr), 0);
    WriteFile(Path("vgm.gba"), "the last good ROM");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        WriteFile(Path(".stdout"), "");
        WriteFile(Path(".stderr"), "");
        const std::vector<std::string> namesBefore = NamesIn(dir_);
        const int player = open(player_.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(player, 0);
        ASSERT_EQ(fcntl(player, F_SETSIG, notice), 0);
        if (fcntl(player, F_SETLEASE, F_WRLCK) != 0) {
            close(player);
            GTEST_SKIP() << "no leases on this file system: " << std::strerror(errno);
        }

        const std::string program = MARLQUIST_CLI_PATH;
        std::vector<std::string> args = {program,    "-o",    Path("vgm.gba"),
                                         "--player", player_, Path("tunes")};
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, Path(".stdout").c_str(), O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, Path(".stderr").c_str(), O_WRONLY, 0);
        // The program starts as a shell would start it: default actions, nothing blocked.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
            sigaddset(&defaults, s);
        }
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);

        const timespec wait = {20, 0};
        const bool held = sigtimedwait(&noticeSet, nullptr, &wait) == notice;
        EXPECT_TRUE(held) << "the program never opened the player";
        EXPECT_TRUE(held && HasFileOpenIn(pid, dir_)) << "the new ROM is not open yet";
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        fcntl(player, F_SETLEASE, F_UNLCK);
        close(player);

        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << "ended by the signal itself, status " << status;
        EXPECT_EQ(NamesIn(dir_), namesBefore);
        EXPECT_EQ(ReadFile(Path("vgm.gba")), "the last good ROM");
    }
    // The notices of this test stay out of the tests that follow.
    const timespec now = {0, 0};
    while (sigtimedwait(&noticeSet, nullptr, &now) == notice) {
    }
    pthread_sigmask(SIG_UNBLOCK, &noticeSet, nullptr);
}

TEST_F(BuildCommandTest, StatusGoesToStandardErrorWhenTheRomIsStandardOutput) {
    const Outcome outcome =
        RunProgram(MARLQUIST_CLI_PATH, {"-o", "/dev/stdout", "--player", player_, Path("tunes")},
                   dir_, false, Path("rom.gba"));

    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "ROM created: stdout (0.01Mbit)\n");
    EXPECT_EQ(ReadFile(Path("rom.gba")), BuiltInProcess({Path("tunes")}));
}

TEST_F(BuildCommandTest, WrongCommandLinesBuildNothing) {
    const std::vector<std::string> cases[] = {
        {Path("tunes"), "-o"},
        {"-o", "", Path("tunes")},
        {"--player", player_, Path("tunes")},
        {"-o", Path("out.gba"), "--player"},
    };
    for (const auto& args : cases) {
        const Outcome outcome = Cli(args);
        EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
        EXPECT_NE(outcome.err.find("Usage:"), std::string::npos);
        EXPECT_FALSE(fs::exists(Path("out.gba")));
    }
}

}  // namespace
}  // namespace marlquist
