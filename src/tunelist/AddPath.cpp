#include "marlquist/tunelist/AddPath.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "marlquist/platform/FileSystem.h"
#include "marlquist/platform/LineReader.h"

namespace marlquist {

namespace {

struct OpenPlaylist {
    platform::FileId id;
    const std::string* path;
};

// One AddPath call from outside: the list, the registry, the chain of playlists being read
// right now (so that a playlist listing itself, directly or through others, ends at once), the
// folders walked so far (so that links to one folder cannot make the walk grow without end),
// and the nodes made for the outermost playlist being read.
struct Walk {
    TuneList& list;
    TunePaths& paths;
    const AddPathSkipped& skipped;
    std::vector<OpenPlaylist> playlists;
    std::set<platform::FileId> folders;
    std::size_t playlistNodes = 0;
};

void addPath(Walk& walk, Node* parent, const std::string& path, platform::PathKind kind);

// Pushes a playlist onto the chain for the lifetime of the guard.
class ChainLink {
  public:
    ChainLink(std::vector<OpenPlaylist>& chain, OpenPlaylist playlist) : chain_(chain) {
        chain_.push_back(playlist);
    }
    ~ChainLink() { chain_.pop_back(); }
    ChainLink(const ChainLink&) = delete;
    ChainLink& operator=(const ChainLink&) = delete;

  private:
    std::vector<OpenPlaylist>& chain_;
};

bool inChain(const std::vector<OpenPlaylist>& chain, const platform::FileId& id) {
    return std::any_of(chain.begin(), chain.end(),
                       [&id](const OpenPlaylist& playlist) { return playlist.id == id; });
}

// Counts a node about to be made under parent. Nodes under a playlist count against the limit
// of the outermost playlist being read; false when that limit is reached.
bool roomForNode(Walk& walk, const Node* parent) {
    if (parent == nullptr || walk.playlists.empty()) {
        return true;
    }
    if (walk.playlistNodes >= kMaxPlaylistNodes) {
        return false;
    }
    ++walk.playlistNodes;
    return true;
}

AddPathError tooManyNodes(const Walk& walk) {
    return AddPathError("Playlist \"" + *walk.playlists.front().path +
                        "\" is cut short: it lists more than " + std::to_string(kMaxPlaylistNodes) +
                        " nodes.");
}

std::string_view fileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension with its dot, letters A to Z lowered and nothing else changed; "" without one.
std::string lowerExtensionOf(std::string_view path) {
    const std::string_view name = fileNameOf(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    std::string extension(name.substr(dot));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension;
}

// Everything a folder holds lands at the root level; names beginning with a dot are skipped.
void addFolder(Walk& walk, const std::string& path) {
    const std::optional<platform::FolderListing> listing = platform::listFolder(path);
    if (!listing || !walk.folders.insert(listing->id).second) {
        return;
    }
    const std::string prefix = !path.empty() && path.back() == '/' ? path : path + '/';
    for (const platform::FolderEntry& entry : listing->entries) {
        if (!entry.name.empty() && entry.name.front() != '.') {
            addPath(walk, nullptr, prefix + entry.name, entry.kind);
        }
    }
}

// The full path named by one playlist line, or "" when the line names no file that can be
// added. Lines are paths as read; a backslash counts as a folder separator too, since
// playlists are often made on Windows.
std::string resolveLine(std::string_view line, const std::string& folder) {
    if (line.empty() || line.size() > platform::maxPathLength()) {
        return {};
    }
    std::string candidate(line);
    std::replace(candidate.begin(), candidate.end(), '\\', '/');
    if (candidate.front() != '/') {
        candidate.insert(0, folder);
    }
    if (candidate.size() > platform::maxPathLength() || !platform::fileExists(candidate)) {
        return {};
    }
    std::string full = platform::fullPath(candidate);
    return full.size() <= platform::maxPathLength() ? full : std::string();
}

// True for a line such as "http://host/tune.vgz": a URI scheme (a letter, then letters, digits,
// '+', '-' or '.') followed by "://".
bool isUrl(std::string_view line) {
    const std::size_t colon = line.find("://");
    if (colon == std::string_view::npos || colon == 0) {
        return false;
    }
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return isAlpha(line.front()) &&
           std::all_of(
               line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon), [&](char c) {
                   return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
               });
}

// Tells the caller about a line that names no file, unless it is one that never meant to name
// one: a blank line, or a comment or tag line.
void reportLine(const Walk& walk, const std::string& playlist, const std::string& line) {
    if (!walk.skipped || line.empty() || line.front() == '#' ||
        line.find_first_not_of(" \t") == std::string::npos) {
        return;
    }
    walk.skipped({isUrl(line) ? AddPathSkip::Kind::LineIsUrl : AddPathSkip::Kind::LineNamesNoFile,
                  playlist, line});
}

void addPlaylist(Walk& walk, Node* parent, const std::string& path) {
    const std::optional<platform::FileId> id = platform::fileIdOf(path);
    if (!id || inChain(walk.playlists, *id) || walk.playlists.size() >= kMaxPlaylistDepth) {
        return;
    }
    if (!roomForNode(walk, parent)) {
        throw tooManyNodes(walk);
    }
    Node* node = walk.list.appendPlaylist(parent, BareFileName(path));

    // Read line by line: a playlist of any size costs one buffer of memory.
    platform::LineReader lines(platform::maxPathLength());
    if (const int error = lines.open(path); error != 0) {
        throw AddPathError("Cannot open file \"" + path + "\". " + platform::errorText(error));
    }

    // Relative lines are taken against the playlist's own folder, also after a nested playlist
    // from another folder; the process's current folder is left alone.
    const std::size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);

    if (walk.playlists.empty()) {
        walk.playlistNodes = 1;  // the outermost playlist's own node
    }
    ChainLink link(walk.playlists, {*id, &path});
    std::string line;
    while (lines.next(line)) {
        const std::string full = resolveLine(line, folder);
        if (!full.empty()) {
            addPath(walk, node, full, platform::kindOf(full));
        } else {
            reportLine(walk, path, line);
        }
    }
    if (lines.error() != 0) {
        throw AddPathError("Cannot open file \"" + path + "\". " +
                           platform::errorText(lines.error()));
    }
}

void addTune(Walk& walk, Node* parent, const std::string& path) {
    const auto [entry, added] = walk.paths.insert(path);
    // A tune is in the list at most once; only a playlist may take it over from the root level.
    Node* takenOver = nullptr;
    if (!added) {
        takenOver = walk.paths.nodeOf(entry);
        if (parent == nullptr || takenOver == nullptr || takenOver->parent() != nullptr) {
            return;
        }
    }
    if (!roomForNode(walk, parent)) {
        if (added) {
            walk.paths.remove(entry);
        }
        throw tooManyNodes(walk);
    }
    // The node taken over goes only now, when the new node is certain to be made, so that the
    // registered path never stands without a node; the new node takes over the entry, with the
    // spelling of its first registration.
    if (takenOver != nullptr) {
        walk.list.remove(takenOver);
    }
    walk.paths.setNode(entry, walk.list.appendTune(parent, BareFileName(path), entry));
}

void addPath(Walk& walk, Node* parent, const std::string& path, platform::PathKind kind) {
    if (kind == platform::PathKind::Folder) {
        // A registered tune path that has become a folder since is left alone.
        if (!walk.paths.find(path)) {
            addFolder(walk, path);
        }
        return;
    }
    if (kind != platform::PathKind::File) {
        return;
    }
    const std::string extension = lowerExtensionOf(path);
    if (extension == ".m3u") {
        addPlaylist(walk, parent, path);
    } else if (extension == ".vgm" || extension == ".vgz") {
        addTune(walk, parent, path);
    }
}

}  // namespace

void AddPath(TuneList& list, TunePaths& paths, Node* parent, const std::string& path,
             const AddPathSkipped& skipped) {
    const platform::PathKind kind = platform::kindOf(path);
    if (kind == platform::PathKind::Missing && skipped) {
        skipped({AddPathSkip::Kind::PathMissing, path, {}});
    }
    UpdateHold hold(list);
    Walk walk{list, paths, skipped, {}, {}, 0};
    addPath(walk, parent, path, kind);
}

std::string BareFileName(const std::string& path) {
    const std::string_view name = fileNameOf(path);
    return std::string(name.substr(0, name.rfind('.')));
}

}  // namespace marlquist
