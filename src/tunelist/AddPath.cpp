#include "marlquist/tunelist/AddPath.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "marlquist/platform/FileSystem.h"

namespace marlquist {

namespace {

// Playlists nest at most this deep; a line beyond it is passed over like a line that names
// nothing. Deeper chains are never made by hand, and the limit keeps the recursion (and the
// tree the view walks) within the stack.
constexpr std::size_t kMaxPlaylistDepth = 256;

// One AddPath call from outside: the list, the registry, and the chains of playlists and
// folders being read right now, so that a playlist listing itself (directly or through others)
// and a folder link back to an ancestor end at once instead of going round for ever.
struct Walk {
    TuneList& list;
    TunePaths& paths;
    std::vector<platform::FileId> playlists;
    std::vector<platform::FileId> folders;
};

void addPath(Walk& walk, Node* parent, const std::string& path);

// Pushes id onto a chain for the lifetime of the guard.
class ChainLink {
  public:
    ChainLink(std::vector<platform::FileId>& chain, platform::FileId id) : chain_(chain) {
        chain_.push_back(id);
    }
    ~ChainLink() { chain_.pop_back(); }
    ChainLink(const ChainLink&) = delete;
    ChainLink& operator=(const ChainLink&) = delete;

  private:
    std::vector<platform::FileId>& chain_;
};

bool inChain(const std::vector<platform::FileId>& chain, const platform::FileId& id) {
    return std::find(chain.begin(), chain.end(), id) != chain.end();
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
    const std::optional<platform::FileId> id = platform::fileIdOf(path);
    if (!id || inChain(walk.folders, *id)) {
        return;
    }
    const std::optional<std::vector<std::string>> names = platform::listFolder(path);
    if (!names) {
        return;
    }
    const std::string prefix = !path.empty() && path.back() == '/' ? path : path + '/';
    ChainLink link(walk.folders, *id);
    for (const std::string& name : *names) {
        if (!name.empty() && name.front() != '.') {
            addPath(walk, nullptr, prefix + name);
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

void addPlaylist(Walk& walk, Node* parent, const std::string& path) {
    const std::optional<platform::FileId> id = platform::fileIdOf(path);
    if (!id || inChain(walk.playlists, *id) || walk.playlists.size() >= kMaxPlaylistDepth) {
        return;
    }
    Node* node = walk.list.appendPlaylist(parent, BareFileName(path));

    std::string text;
    if (const int error = platform::readWholeFile(path, text); error != 0) {
        throw AddPathError("Cannot open file \"" + path + "\". " + platform::errorText(error));
    }
    // A NUL byte ends the text.
    text.resize(std::min(text.size(), text.find('\0')));

    // Relative lines are taken against the playlist's own folder, also after a nested playlist
    // from another folder; the process's current folder is left alone.
    const std::size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);

    ChainLink link(walk.playlists, *id);
    const std::string_view view(text);
    std::size_t pos = 0;
    while (pos < view.size()) {
        std::size_t end = view.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            end = view.size();
        }
        const std::string full = resolveLine(view.substr(pos, end - pos), folder);
        // CR LF, a lone CR and a lone LF each end one line.
        pos = end + (view.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        if (!full.empty()) {
            addPath(walk, node, full);
        }
    }
}

void addTune(Walk& walk, Node* parent, const std::string& path, Node* takenOver) {
    // A playlist takes over a tune standing at the root level. Its node goes only now, when the
    // new node is certain to be made, so that the registered path never stands without a node;
    // the new node takes over the entry, with the spelling of its first registration.
    TunePaths::Entry entry = nullptr;
    if (takenOver != nullptr) {
        entry = takenOver->data();
        walk.list.remove(takenOver);
    } else {
        entry = walk.paths.add(path);
    }
    Node* node = walk.list.appendTune(parent, BareFileName(path), entry);
    walk.paths.setNode(entry, node);
}

void addPath(Walk& walk, Node* parent, const std::string& path) {
    const platform::PathKind kind = platform::kindOf(path);
    if (kind == platform::PathKind::Missing) {
        return;
    }

    // A tune is in the list at most once; only a playlist may take it over from the root level.
    Node* takenOver = nullptr;
    if (TunePaths::Entry entry = walk.paths.find(path); entry != nullptr) {
        if (parent == nullptr) {
            return;
        }
        Node* holder = walk.paths.nodeOf(entry);
        if (holder == nullptr || holder->parent() != nullptr) {
            return;
        }
        takenOver = holder;
    }

    if (kind == platform::PathKind::Folder) {
        addFolder(walk, path);
        return;
    }
    const std::string extension = lowerExtensionOf(path);
    if (extension == ".m3u") {
        addPlaylist(walk, parent, path);
    } else if (extension == ".vgm" || extension == ".vgz") {
        addTune(walk, parent, path, takenOver);
    }
}

}  // namespace

void AddPath(TuneList& list, TunePaths& paths, Node* parent, const std::string& path) {
    UpdateHold hold(list);
    Walk walk{list, paths, {}, {}};
    addPath(walk, parent, path);
}

std::string BareFileName(const std::string& path) {
    const std::string_view name = fileNameOf(path);
    return std::string(name.substr(0, name.rfind('.')));
}

}  // namespace marlquist
