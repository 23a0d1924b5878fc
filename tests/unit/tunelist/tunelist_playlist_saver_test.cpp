// SavePlaylists over real files: adding the saved root playlist to an empty list must give the
// tree back, and a save must never lose what it did not write.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "marlquist/tunelist/AddPath.h"
#include "marlquist/tunelist/Operations.h"
#include "marlquist/tunelist/PlaylistSaver.h"
#include "support/TestFolder.h"
#include "support/TreeText.h"

namespace marlquist {
namespace {

namespace fs = std::filesystem;
using testing::TestFolder;
using testing::TreeText;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every line of text indented by one level, as below the root playlist's node.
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

class PlaylistSaverTest : public ::testing::Test {
  protected:
    // A tune node for a new file at name under the test folder, captioned as AddPath does.
    Node* tune(Node* parent, const std::string& name) {
        const std::string path = dir.write(name);
        const auto entry = paths.add(path);
        Node* node = list.appendTune(parent, BareFileName(path), entry);
        paths.setNode(entry, node);
        return node;
    }
    Node* playlist(Node* parent, const std::string& caption) {
        return list.appendPlaylist(parent, caption);
    }

    // The list as adding root to an empty list makes it, paths shown from `base` on.
    static std::string added(const std::string& root, const std::string& base) {
        TuneList again;
        TunePaths againPaths;
        AddPath(again, againPaths, nullptr, root);
        return TreeText(again, true, base);
    }
    // What adding root should give: one playlist node holding this list.
    std::string expected(const std::string& caption, const std::string& base) const {
        return "P " + caption + "\n" + indented(TreeText(list, true, base));
    }

    TestFolder dir;
    TuneList list;
    TunePaths paths;
};

TEST_F(PlaylistSaverTest, TheSavedTreeComesBackWithItsCaptionsAndOrderAndMovesWithTheTunes) {
    dir.makeFolder("coll/lists");
    tune(nullptr, "coll/tunes/b.vgm");
    Node* act = playlist(nullptr, "Act");
    tune(act, "coll/tunes/a.vgm");
    Node* inner = playlist(act, "Act");            // the same caption as its parent
    tune(inner, "coll/other/\xE9t\xFF name.vgz");  // bytes that are no UTF-8, a space
    playlist(act, "Boss");                         // empty
    Node* again = playlist(nullptr, "Act");        // the same caption as a sibling
    tune(again, "coll/ lead space.vgm");
    tune(again, "coll/lists/sub/c.VGM");  // below the root playlist's folder
    playlist(again, "");                  // from a file named .m3u
    tune(nullptr, "coll/tunes/Z.vgm");

    const std::string root = dir.path("coll/lists/Mine.m3u");
    const PlaylistSaveResult result = SavePlaylists(list, root);
    ASSERT_TRUE(result.saved) << result.error;
    EXPECT_TRUE(result.notes.empty());
    EXPECT_EQ(result.files, 6u);

    const std::string before = dir.path("coll") + "/";
    EXPECT_EQ(added(root, before), expected("Mine", before));
    // Relative lines: the whole collection moved elsewhere still comes back.
    EXPECT_EQ(readFile(root).find(dir.path()), std::string::npos);
    fs::rename(dir.path("coll"), dir.path("moved"));
    const std::string after = dir.path("moved") + "/";
    EXPECT_EQ(added(dir.path("moved/lists/Mine.m3u"), after), expected("Mine", before));
}

TEST_F(PlaylistSaverTest, SavingAgainReplacesItsOwnPlaylistsAndLeavesNoStaleOnes) {
    Node* first = playlist(nullptr, "First");
    tune(first, "t/1.vgm");
    Node* nested = playlist(first, "Nested");
    tune(nested, "t/2.vgm");
    tune(nullptr, "t/3.vgm");
    Node* second = playlist(nullptr, "Second");
    tune(second, "t/4.vgm");
    const std::string root = dir.path("Mine.m3u");
    ASSERT_TRUE(SavePlaylists(list, root).saved);

    DeleteSelected(list, paths, {nested});
    SortRoot(list);
    MoveSelectedUp(list, {second}, second);
    const PlaylistSaveResult result = SavePlaylists(list, root);
    ASSERT_TRUE(result.saved) << result.error;
    const std::string base = dir.path() + "/";
    EXPECT_EQ(added(root, base), expected("Mine", base));

    std::size_t playlistFiles = 0;
    for (const auto& entry : fs::recursive_directory_iterator(PlaylistPartsFolder(root))) {
        playlistFiles += entry.path().extension() == ".m3u" ? 1 : 0;
    }
    EXPECT_EQ(playlistFiles + 1, result.files);
    // Nothing of the save's own work is left beside the root playlist.
    std::size_t beside = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        beside += entry.path().filename().string().rfind(".Mine.m3u", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(beside, 1u);
}

TEST_F(PlaylistSaverTest, AHiddenFolderHoldingAnythingElseStopsTheSaveAndLosesNothing) {
    Node* p = playlist(nullptr, "P");
    tune(p, "t/1.vgm");
    const std::string root = dir.path("Mine.m3u");
    const std::string parts = PlaylistPartsFolder(root);
    struct Case {
        const char* name;
        std::string userFile;  // what the user has there, which must survive
    };
    const Case cases[] = {
        {"a folder of the user's own", parts + "/notes.txt"},
        {"a tune put into a saved folder", parts + "/1/mine.vgm"},
        {"a playlist folder by another name", parts + "/lists/x.m3u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(parts);
        dir.write("Mine.m3u", "the user's old root\n");
        if (c.userFile.rfind(parts + "/1/", 0) == 0) {
            ASSERT_TRUE(SavePlaylists(list, root).saved);
        }
        dir.write(c.userFile.substr(dir.path().size() + 1), "mine");
        const std::string rootBefore = readFile(root);

        const PlaylistSaveResult result = SavePlaylists(list, root);
        EXPECT_FALSE(result.saved);
        EXPECT_NE(result.error.find(parts), std::string::npos) << result.error;
        EXPECT_EQ(readFile(c.userFile), "mine");
        EXPECT_EQ(readFile(root), rootBefore);
    }
    // A file, or a link, where the folder should be.
    fs::remove_all(parts);
    dir.write(".Mine.m3u.playlists", "mine");
    EXPECT_FALSE(SavePlaylists(list, root).saved);
    EXPECT_EQ(readFile(parts), "mine");
    fs::remove(parts);
    dir.makeFolder("elsewhere");
    dir.link(".Mine.m3u.playlists", dir.path("elsewhere"));
    EXPECT_FALSE(SavePlaylists(list, root).saved);
    EXPECT_TRUE(fs::is_empty(dir.path("elsewhere")));
}

TEST_F(PlaylistSaverTest, NamesNoLineCanCarryAreLeftOutOrRenamedAndSaid) {
    tune(nullptr, "t/line\nbreak.vgm");
    tune(nullptr, "t/back\\slash.vgm");
    tune(nullptr, "t/fine.vgm");
    Node* odd = playlist(nullptr, "a\\b\rc");
    tune(odd, "t/inside.vgm");

    const std::string root = dir.path("Mine.m3u");
    const PlaylistSaveResult result = SavePlaylists(list, root);
    ASSERT_TRUE(result.saved) << result.error;
    ASSERT_EQ(result.notes.size(), 3u);
    EXPECT_NE(result.notes[0].find("line\nbreak.vgm\" is left out"), std::string::npos);
    EXPECT_NE(result.notes[1].find("back\\slash.vgm\" is left out"), std::string::npos);
    EXPECT_NE(result.notes[2].find("saved as \"a_b_c\""), std::string::npos);
    const std::string base = dir.path() + "/";
    EXPECT_EQ(added(root, base),
              "P Mine\n"
              "  T fine = t/fine.vgm\n"
              "  P a_b_c\n"
              "    T inside = t/inside.vgm\n");
}

TEST_F(PlaylistSaverTest, ALinkInTheFolderPathMakesTheLineAbsolute) {
    // lists -> real/deep/lists: by its text "lists/../t" is t, for the system real/deep/t,
    // where a different tune of the same name waits.
    dir.makeFolder("real/deep/lists");
    dir.link("lists", dir.path("real/deep/lists"));
    dir.write("real/deep/t/a.vgm", "decoy");
    tune(nullptr, "t/a.vgm");
    Node* p = playlist(nullptr, "P");
    tune(p, "t/b.vgm");

    const std::string root = dir.path("lists/Mine.m3u");
    ASSERT_TRUE(SavePlaylists(list, root).saved);
    const std::string base = dir.path() + "/";
    EXPECT_EQ(added(root, base), expected("Mine", base));
}

TEST_F(PlaylistSaverTest, NestingUpToTheDepthAddingReadsSavesAndDeeperIsRefused) {
    // AddPath reads kMaxPlaylistDepth playlists in one chain, the root playlist being one.
    Node* deepest = nullptr;
    for (std::size_t level = 0; level + 1 < kMaxPlaylistDepth; ++level) {
        deepest = playlist(deepest, "L" + std::to_string(level));
    }
    tune(deepest, "t/deep.vgm");
    const std::string root = dir.path("Mine.m3u");
    ASSERT_TRUE(SavePlaylists(list, root).saved);
    const std::string base = dir.path() + "/";
    EXPECT_EQ(added(root, base), expected("Mine", base));

    playlist(deepest, "one too deep");
    const PlaylistSaveResult result = SavePlaylists(list, root);
    EXPECT_FALSE(result.saved);
    EXPECT_NE(result.error.find("one too deep"), std::string::npos) << result.error;
}

TEST_F(PlaylistSaverTest, ANameThatCannotBeTheRootPlaylistWritesNothing) {
    tune(nullptr, "t/1.vgm");
    dir.makeFolder("taken.m3u");
    const std::pair<std::string, const char*> cases[] = {
        {"Mine.txt", "must end in .m3u"},
        {"Mine.m3u8", "must end in .m3u"},
        {"no/such/folder/Mine.m3u", "does not exist"},
        {"taken.m3u", "is a folder"},
        {"line\nbreak.m3u", "line break"},
    };
    for (const auto& [name, why] : cases) {
        const PlaylistSaveResult result = SavePlaylists(list, dir.path(name));
        EXPECT_FALSE(result.saved) << name;
        EXPECT_NE(result.error.find(why), std::string::npos) << result.error;
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2u);  // t and taken.m3u
}

TEST_F(PlaylistSaverTest, AnUpperCaseExtensionIsAPlaylistName) {
    Node* p = playlist(nullptr, "P");
    tune(p, "t/1.vgm");
    const std::string root = dir.path("Mine.M3U");
    ASSERT_TRUE(SavePlaylists(list, root).saved);
    const std::string base = dir.path() + "/";
    EXPECT_EQ(added(root, base), expected("Mine", base));
}

}  // namespace
}  // namespace marlquist
