// marlquist-cli run as its own process: options, the listing, errors and exit codes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestFolder.h"

extern char** environ;

namespace {

using marlquist::testing::TestFolder;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Cli : public ::testing::Test {
  protected:
    // Runs the program with args in `cwd` (the test folder when empty), no shell involved.
    Outcome run(const std::vector<std::string>& args, const std::string& cwd = {}) {
        const std::string outPath = dir.path(".out"), errPath = dir.path(".err");
        std::vector<std::string> all{MARLQUIST_CLI};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        const std::string folder = cwd.empty() ? dir.path() : cwd;
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        pid_t pid = 0;
        Outcome result;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = slurp(outPath);
        result.err = slurp(errPath);
        return result;
    }

    TestFolder dir;
};

TEST_F(Cli, HelpDocumentsEveryOption) {
    const Outcome r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--sort-root", "--list", "--help", "PATH"}) {
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(r.err, "");
}

TEST_F(Cli, AWrongCommandLineGivesTheUsageOnStderr) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--lst", "x"}, {"-l", "x"}, {}, {"--list"}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Usage: marlquist-cli"), std::string::npos);
    }
}

TEST_F(Cli, ListsTheTreeInNodeOrder) {
    dir.write("music/b.vgm");
    dir.write("music/A.vgz");
    dir.write("music/\xFF odd.vgm");
    dir.write("music/sub/c.vgm");
    dir.write("music/mix.m3u", "b.vgm\r\ninner.m3u\r\n");
    dir.write("music/inner.m3u", "sub\\c.vgm\n");
    const std::string m = dir.path("music/");
    const Outcome r = run({"--list", "music"});  // relative: taken against the current folder
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // b.vgm stands at the root until mix.m3u takes it over; c.vgm is in inner.m3u before the
    // walk reaches sub/, so only the first inner node holds it.
    EXPECT_EQ(r.out, "T A\t" + m +
                         "A.vgz\n"
                         "P inner\n"
                         "  T c\t" +
                         m +
                         "sub/c.vgm\n"
                         "P mix\n"
                         "  T b\t" +
                         m +
                         "b.vgm\n"
                         "  P inner\n"
                         "T \xFF odd\t" +
                         m + "\xFF odd.vgm\n");
}

TEST_F(Cli, SortsTheRootLevelOnRequest) {
    const std::string b = dir.write("b.vgm"), a = dir.write("a.vgm"), c = dir.write("C.vgm");
    EXPECT_EQ(run({"--list", b, c, a}).out, "T b\t" + b + "\nT C\t" + c + "\nT a\t" + a + "\n");
    EXPECT_EQ(run({c, "--sort-root", b, a, "--list"}).out,
              "T a\t" + a + "\nT b\t" + b + "\nT C\t" + c + "\n");
    EXPECT_EQ(run({"--sort-root", b, a}).out, "") << "no --list, no listing";
}

TEST_F(Cli, AnErrorStopsTheAddingButTheListIsPrinted) {
    const std::string a = dir.write("a.vgm");
    const std::string bad = dir.link("bad.m3u", "/proc/self/mem");
    const std::string c = dir.write("c.vgm");
    const Outcome r = run({"--list", a, "--", bad, c});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot open file \"" + bad + "\". Input/output error\n");
    EXPECT_EQ(r.out, "T a\t" + a + "\nP bad\n");
}

TEST_F(Cli, ControlCharactersAndBackslashesAreEscapedSoEachNodeKeepsItsLine) {
    struct Case {
        std::string name;     // the file's name without ".vgm"
        std::string escaped;  // as the listing shows it
    };
    const Case cases[] = {
        {"two\nlines", "two\\nlines"},
        {"tab\there", "tab\\there"},
        {"esc\x1b[31mred", "esc\\x1b[31mred"},
        {"back\\slash", "back\\\\slash"},
        {"cr\rdel\x7f bell\a", "cr\\x0ddel\\x7f bell\\x07"},
        {"\xC3\xA9t\xC3\xA9 \xFF", "\xC3\xA9t\xC3\xA9 \xFF"},  // other bytes stay as they are
    };
    // The folder's name has a TAB too: paths are escaped like captions.
    const std::string escapedFolder = dir.path() + "/a\\tb/";
    std::vector<std::string> args = {"--list"};
    std::string expected;
    for (const Case& c : cases) {
        args.push_back(dir.write("a\tb/" + c.name + ".vgm"));
        expected += "T " + c.escaped + "\t" + escapedFolder + c.escaped + ".vgm\n";
    }
    args.push_back(dir.write("odd\x1bname.m3u", ""));
    expected += "P odd\\x1bname\n";

    const Outcome r = run(args);

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
}

TEST_F(Cli, PathsAfterTheEndOfOptionsMayBeginWithADash) {
    const std::string tune = dir.write("-x.vgm");
    const Outcome r = run({"--list", "--", "-x.vgm"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "T -x\t" + tune + "\n");
}

TEST_F(Cli, APathThatIsNotThereFailsTheCommandAfterTheOthersAreAddedAndBuilt) {
    const std::string a = dir.write("a.vgm"), b = dir.write("b.vgm");
    const std::string player = dir.write("player.gba", std::string(1000, 'p'));
    ASSERT_EQ(::mkfifo(dir.path("pipe.vgm").c_str(), 0600), 0);
    const Outcome r = run({"--list", "-o", dir.path("out.gba"), "--player", player, "a.vgm",
                           "gone.vgm", "no/such/folder", "pipe.vgm", "odd\x1b.vgm", b});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "T a\t" + a + "\nT b\t" + b + "\nROM created: out.gba (0.01Mbit)\n");
    const std::string missing = std::strerror(ENOENT);
    EXPECT_EQ(r.err, "gone.vgm: " + missing + " (not added)\n" + "no/such/folder: " + missing +
                         " (not added)\n" + "pipe.vgm: not a file or folder (not added)\n" +
                         "odd\\x1b.vgm: " + missing + " (not added)\n");
    EXPECT_TRUE(std::filesystem::exists(dir.path("out.gba")));
}

TEST_F(Cli, PlaylistLinesThatNameNoFileAreNamedAndCounted) {
    dir.write("a.vgm");
    dir.makeFolder("sub");
    const std::string outer =
        dir.write("list.m3u",
                  "#EXTM3U\r\n#EXTINF:12,A tune\r\na.vgm\r\n\r\n  \r\ngone.vgm\r\n"
                  "http://example.org/x.vgz\r\nsub\r\ninner.m3u\r\nsvn+ssh://host/y.vgm\r\n"
                  "esc\x1b.vgm\r\nC:\\Music\\z.vgm\r\n");
    const std::string inner = dir.write("inner.m3u", "also-gone.vgm\n");
    const Outcome r = run({"--list", outer});
    EXPECT_EQ(r.status, 0) << "lines left out stay ignored";
    EXPECT_EQ(r.out, "P list\n  T a\t" + dir.path("a.vgm") + "\n  P inner\n");
    EXPECT_EQ(r.err, outer + ": line names no file, skipped: gone.vgm\n" + outer +
                         ": URL line, skipped: http://example.org/x.vgz\n" + outer +
                         ": line names no file, skipped: sub\n" + inner +
                         ": line names no file, skipped: also-gone.vgm\n" + outer +
                         ": URL line, skipped: svn+ssh://host/y.vgm\n" + outer +
                         ": line names no file, skipped: esc\\x1b.vgm\n" + outer +
                         ": line names no file, skipped: C:\\\\Music\\\\z.vgm\n"
                         "7 playlist lines skipped (5 naming no file, 2 URLs)\n");
}

}  // namespace
