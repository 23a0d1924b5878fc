// marlquist-cli --save-playlists: the list saved as playlists comes back when the root playlist
// is added, and what cannot be saved is said with exit status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/RunCli.h"
#include "support/TestFiles.h"

namespace marlquist {
namespace {

std::string indented(const std::string& text) {
    std::string result;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at) + 1;
        result += "  " + text.substr(at, end - at);
        at = end;
    }
    return result;
}

class SavePlaylistsCli : public ::testing::Test {
  protected:
    void write(const std::string& name, const std::string& text = "VGM ") {
        std::filesystem::create_directories(std::filesystem::path(folder.path(name)).parent_path());
        std::ofstream(folder.path(name), std::ios::binary) << text;
    }
    testing::CliOutcome run(const std::vector<std::string>& args) {
        return testing::RunCli(args, folder.root().string());
    }

    testing::TempFolder folder{"save_playlists"};
};

TEST_F(SavePlaylistsCli, TheSavedListComesBackAsOnePlaylistWhenItsRootIsAdded) {
    for (const char* name :
         {"music/b.vgm", "music/a.vgm", "music/album/x.vgm", "music/album/y.vgm"}) {
        write(name);
    }
    write("music/album/Album.m3u", "y.vgm\nx.vgm\n");
    std::filesystem::create_directories(folder.path("keep"));
    const std::string root = folder.path("keep/Mine.m3u");

    const auto saved =
        run({"--sort-root", "--list", "--save-playlists", root, folder.path("music")});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const std::string status = "Playlists saved: " + root + " (2 files)\n";
    ASSERT_GT(saved.out.size(), status.size());
    EXPECT_EQ(saved.out.substr(saved.out.size() - status.size()), status);
    const std::string list = saved.out.substr(0, saved.out.size() - status.size());
    // Sorted at the root, the playlist's own order inside it.
    EXPECT_EQ(list.rfind("T a\t", 0), 0u) << list;
    EXPECT_NE(list.find("P Album\n  T y\t"), std::string::npos) << list;

    const auto added = run({"--list", root});
    EXPECT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(added.out, "P Mine\n" + indented(list));
}

TEST_F(SavePlaylistsCli, WrongNamesAreUsageErrorsAndWhatCannotBeSavedFails) {
    write("t/plain.vgm");
    write("t/back\\slash.vgm");
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string said;
    } cases[] = {
        {{"--save-playlists", folder.path("x.txt"), folder.path("t")}, 2, "ending in .m3u"},
        {{folder.path("t"), "--save-playlists"}, 2, "--save-playlists needs a file name"},
        {{"--save-playlists", folder.path("no/such/x.m3u"), folder.path("t")}, 1, "does not exist"},
        // Saved, but the tune whose name no playlist line can carry is left out.
        {{"--save-playlists", folder.path("odd.m3u"), folder.path("t")},
         1,
         "back\\slash.vgm\" is left out"},
    };
    for (const auto& c : cases) {
        const auto outcome = run(c.args);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.said;
        EXPECT_NE(outcome.err.find(c.said), std::string::npos) << outcome.err;
    }
    EXPECT_TRUE(std::filesystem::exists(folder.path("odd.m3u")));
    EXPECT_FALSE(std::filesystem::exists(folder.path("x.txt")));

    // What an earlier save did not write stops the save, and stays.
    write(".mine.m3u.playlists/keep.txt", "mine");
    const auto refused =
        run({"--save-playlists", folder.path("mine.m3u"), folder.path("t/plain.vgm")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("keep.txt"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(folder.path("mine.m3u")));
}

}  // namespace
}  // namespace marlquist
