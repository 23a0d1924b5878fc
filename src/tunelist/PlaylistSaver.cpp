#include "marlquist/tunelist/PlaylistSaver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "marlquist/platform/FileSystem.h"
#include "marlquist/tunelist/AddPath.h"

namespace marlquist {

namespace fs = std::filesystem;

namespace {

constexpr char kPartsSuffix[] = ".playlists";
// The hidden folder's own note, by which a later save knows the folder as one it made.
constexpr char kMarkerName[] = "README.txt";
constexpr char kMarkerFirstLine[] = "Playlists saved by Marlquist";
// A playlist line ends at any of these, and AddPath reads a backslash as a folder separator.
constexpr std::string_view kNotInLines = "\n\r\\";

class SaveFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

SaveFailed systemError(const std::string& what, const std::string& path, int error) {
    return SaveFailed(what + " \"" + path + "\": " + platform::errorText(error));
}

bool fitsInLine(std::string_view text) {
    return text.find_first_of(kNotInLines) == std::string_view::npos;
}

std::string folderOf(const std::string& path) {
    return path.substr(0, path.rfind('/') + 1);
}

std::string fileNameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

bool hasPlaylistExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot != 4) {
        return false;
    }
    std::string extension = name.substr(dot);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension == ".m3u";
}

std::vector<std::string_view> componentsOf(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) {
            parts.push_back(path.substr(at, slash - at));
        }
        at = slash + 1;
    }
    return parts;
}

// The path of the file `to` as seen from the folder `from`, both absolute, by their text alone.
std::string relativePath(const std::string& from, const std::string& to) {
    const auto fromParts = componentsOf(from);
    const auto toParts = componentsOf(to);
    std::size_t common = 0;
    while (common < fromParts.size() && common + 1 < toParts.size() &&
           fromParts[common] == toParts[common]) {
        ++common;
    }
    std::string path;
    for (std::size_t i = common; i < fromParts.size(); ++i) {
        path += "../";
    }
    for (std::size_t i = common; i < toParts.size(); ++i) {
        path += toParts[i];
        path += i + 1 < toParts.size() ? "/" : "";
    }
    return path;
}

std::string repeated(std::string_view text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Writes a new file whole; throws SaveFailed.
void writeNewFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw systemError("Cannot create", path, errno);
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            throw systemError("Cannot write", path, error);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        throw systemError("Cannot write", path, errno);
    }
}

void makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) != 0) {
        throw systemError("Cannot create the folder", path, errno);
    }
}

// A new empty folder beside the others, named after pattern (ending in XXXXXX), readable as
// any folder the user makes.
std::string makeTemporaryFolder(std::string pattern) {
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw systemError("Cannot create the folder", pattern, errno);
    }
    ::chmod(pattern.c_str(), 0777 & ~currentUmask());
    return pattern;
}

// Whether folder holds only what a save writes: its note at the top, numbered folders and
// .m3u files. foreign names the first thing that does not belong.
bool holdsOnlyOurs(const fs::path& folder, bool top, std::string& foreign) {
    std::error_code error;
    bool markerSeen = false;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const fs::file_status status = it->symlink_status(error);
        const bool numbered =
            !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
        if (fs::is_directory(status) && numbered) {
            if (!holdsOnlyOurs(it->path(), false, foreign)) {
                return false;
            }
        } else if (fs::is_regular_file(status) && top && name == kMarkerName) {
            std::ifstream in(it->path());
            std::string line;
            markerSeen = std::getline(in, line) && line.rfind(kMarkerFirstLine, 0) == 0;
            if (!markerSeen) {
                foreign = it->path().string();
                return false;
            }
        } else if (!fs::is_regular_file(status) || !hasPlaylistExtension(name)) {
            foreign = it->path().string();
            return false;
        }
    }
    if (error) {
        foreign = folder.string();
        return false;
    }
    if (top && !markerSeen) {
        foreign = folder.string();
    }
    return !top || markerSeen;
}

// One save: the playlists written into a new hidden folder beside the root, then renamed into
// place.
class Saver {
  public:
    Saver(const TuneList& list, std::string rootPath, PlaylistSaveResult& result)
        : list_(list), rootPath_(std::move(rootPath)), result_(result) {}

    void run();

  private:
    // Writes the playlist of parent's children (nullptr: the root level) into file. depth is
    // how many folders below the root's folder the playlist's final place is; childLinePrefix
    // leads from there to the folder of its children's folders, childFolder is that folder
    // relative to the hidden folder.
    void writePlaylist(const Node* parent, const std::string& file, std::size_t depth,
                       const std::string& childLinePrefix, const std::string& childFolder);
    // The line that names tune from a playlist depth folders below the root's folder, whose
    // full path is folderLength bytes long; nullopt when no line can name it.
    std::optional<std::string> tuneLine(const std::string& tune, std::size_t depth,
                                        std::size_t folderLength);
    // The name of a playlist node's file: its caption with .m3u, made fit for a line.
    std::string playlistFileName(const Node* playlist);
    // Takes the old hidden folder away, puts the new one and the root playlist in place; on
    // failure puts the old one back.
    void commit();

    const TuneList& list_;
    const std::string rootPath_;
    PlaylistSaveResult& result_;
    std::string rootFolder_;  // D, ending in '/'
    std::string partsName_;   // the hidden folder's name
    std::string partsPath_;   // and its full path
    std::string staging_;     // the new hidden folder while it is written
    std::string stagedRoot_;  // the new root playlist inside it
    std::string trash_;       // the old hidden folder while the new one goes in
    // Per tune: its line from the root's folder, and whether that is its absolute path.
    std::unordered_map<std::string, std::pair<std::string, bool>> tuneLines_;
};

void Saver::run() {
    const std::string rootName = fileNameOf(rootPath_);
    if (!hasPlaylistExtension(rootName)) {
        throw SaveFailed("\"" + rootPath_ + "\" is no playlist name: it must end in .m3u.");
    }
    if (!fitsInLine(rootName)) {
        throw SaveFailed("\"" + rootPath_ +
                         "\" cannot be a playlist's name: a playlist line cannot hold a line "
                         "break or a backslash.");
    }
    rootFolder_ = folderOf(rootPath_);
    if (platform::kindOf(rootFolder_) != platform::PathKind::Folder) {
        throw SaveFailed("The folder \"" + rootFolder_ + "\" does not exist.");
    }
    if (platform::kindOf(rootPath_) == platform::PathKind::Folder) {
        throw SaveFailed("\"" + rootPath_ + "\" is a folder.");
    }
    // Adding the root playlist makes one node more than the list has.
    if (list_.count() + 1 > kMaxPlaylistNodes) {
        throw SaveFailed("The list has " + std::to_string(list_.count()) +
                         " nodes; a playlist, with all it lists, may make at most " +
                         std::to_string(kMaxPlaylistNodes) + ".");
    }
    partsName_ = "." + rootName + kPartsSuffix;
    partsPath_ = rootFolder_ + partsName_;
    if (platform::kindOf(partsPath_) != platform::PathKind::Missing ||
        fs::is_symlink(fs::symlink_status(partsPath_))) {
        std::string foreign;
        if (!fs::is_directory(fs::symlink_status(partsPath_)) ||
            !holdsOnlyOurs(partsPath_, true, foreign)) {
            throw SaveFailed("Nothing saved: \"" + partsPath_ +
                             "\" holds what an earlier save did not write (\"" +
                             (foreign.empty() ? partsPath_ : foreign) +
                             "\"). Move it away or choose another name.");
        }
    }

    staging_ = makeTemporaryFolder(partsPath_ + ".XXXXXX");
    try {
        writeNewFile(staging_ + "/" + kMarkerName,
                     std::string(kMarkerFirstLine) + " for ../" + rootName +
                         ": one folder for each playlist in it, numbered in list order.\n"
                         "Saving " +
                         rootName +
                         " again replaces this folder, unless other files are put here.\n");
        stagedRoot_ = staging_ + "/root.new";
        writePlaylist(nullptr, stagedRoot_, 0, partsName_ + "/", "");
        commit();
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(staging_, ignored);
        throw;
    }
}

void Saver::writePlaylist(const Node* parent, const std::string& file, std::size_t depth,
                          const std::string& childLinePrefix, const std::string& childFolder) {
    std::string text;
    std::size_t playlists = 0;
    const std::size_t folderLength =
        rootFolder_.size() + (depth == 0 ? 0 : partsName_.size() + 1 + childFolder.size());
    for (std::size_t row = 0; row < list_.childCount(parent); ++row) {
        const Node* node = list_.child(parent, row);
        if (node->isTune()) {
            if (const auto line = tuneLine(*node->data(), depth, folderLength)) {
                text += *line + "\n";
            }
            continue;
        }
        // The playlist's file lies in its own folder inside the hidden one. The chain of
        // playlists AddPath reads, the root one first, is as long as that depth.
        const std::size_t childDepth = depth == 0 ? 2 : depth + 1;
        if (childDepth > kMaxPlaylistDepth) {
            throw SaveFailed("Playlists nest more than " + std::to_string(kMaxPlaylistDepth - 1) +
                             " deep (\"" + node->caption() + "\").");
        }
        const std::string folder = childFolder + std::to_string(++playlists) + "/";
        const std::string name = playlistFileName(node);
        makeFolder(staging_ + "/" + folder);
        writePlaylist(node, staging_ + "/" + folder + name, childDepth, "", folder);
        text += childLinePrefix + std::to_string(playlists) + "/" + name + "\n";
    }
    writeNewFile(file, text);
    ++result_.files;
}

std::optional<std::string> Saver::tuneLine(const std::string& tune, std::size_t depth,
                                           std::size_t folderLength) {
    auto known = tuneLines_.find(tune);
    if (known == tuneLines_.end()) {
        if (!fitsInLine(tune)) {
            result_.notes.push_back("\"" + tune +
                                    "\" is left out: a playlist line cannot hold a line break "
                                    "or a backslash.");
            known = tuneLines_.emplace(tune, std::pair{std::string(), false}).first;
        } else {
            // Relative, so that the playlists move with the collection, unless a link in the
            // path of the root's folder makes the relative path lead to another file.
            std::string relative = relativePath(rootFolder_, tune);
            const auto id = platform::fileIdOf(tune);
            if (!id) {
                result_.notes.push_back("\"" + tune +
                                        "\" is not there now: its line adds nothing until it "
                                        "is back.");
            } else if (platform::fileIdOf(rootFolder_ + relative) != id) {
                relative = tune;
            }
            const bool absolute = relative == tune;
            known = tuneLines_.emplace(tune, std::pair{std::move(relative), absolute}).first;
        }
    }
    const auto& [line, absolute] = known->second;
    if (line.empty()) {
        return std::nullopt;
    }
    if (absolute) {
        return line;
    }
    std::string relative = repeated("../", depth) + line;
    // AddPath takes a line only while the playlist's folder and the line fit in a path.
    if (relative.size() > platform::maxPathLength() ||
        folderLength + relative.size() > platform::maxPathLength()) {
        return tune;
    }
    return relative;
}

std::string Saver::playlistFileName(const Node* playlist) {
    std::string caption = playlist->caption();
    if (!fitsInLine(caption)) {
        const std::string original = caption;
        for (char& c : caption) {
            if (kNotInLines.find(c) != std::string_view::npos) {
                c = '_';
            }
        }
        result_.notes.push_back("The playlist \"" + original + "\" is saved as \"" + caption +
                                "\": a playlist line cannot hold a line break or a backslash.");
    }
    return caption + ".m3u";
}

void Saver::commit() {
    const bool replacing = fs::exists(fs::symlink_status(partsPath_));
    if (replacing) {
        // An empty folder of our own that the old one takes the place of.
        trash_ = makeTemporaryFolder(partsPath_ + ".old-XXXXXX");
        if (::rename(partsPath_.c_str(), trash_.c_str()) != 0) {
            const int error = errno;
            ::rmdir(trash_.c_str());
            throw systemError("Cannot replace", partsPath_, error);
        }
    }
    auto putOldBack = [&] {
        if (replacing) {
            ::rename(trash_.c_str(), partsPath_.c_str());
        }
    };
    if (::rename(staging_.c_str(), partsPath_.c_str()) != 0) {
        const int error = errno;
        putOldBack();
        throw systemError("Cannot create", partsPath_, error);
    }
    const std::string stagedRoot = partsPath_ + "/" + fileNameOf(stagedRoot_);
    if (::rename(stagedRoot.c_str(), rootPath_.c_str()) != 0) {
        const int error = errno;
        ::rename(partsPath_.c_str(), staging_.c_str());
        putOldBack();
        throw systemError("Cannot write", rootPath_, error);
    }
    if (replacing) {
        std::error_code ignored;
        fs::remove_all(trash_, ignored);
    }
}

}  // namespace

PlaylistSaveResult SavePlaylists(const TuneList& list, const std::string& rootPath) {
    PlaylistSaveResult result;
    try {
        Saver(list, platform::fullPath(rootPath), result).run();
        result.saved = true;
    } catch (const SaveFailed& failure) {
        result = {};
        result.error = failure.what();
    } catch (const fs::filesystem_error& failure) {
        result = {};
        result.error = failure.what();
    }
    return result;
}

bool IsPlaylistName(const std::string& path) {
    return hasPlaylistExtension(fileNameOf(path));
}

std::string PlaylistPartsFolder(const std::string& rootPath) {
    const std::string full = platform::fullPath(rootPath);
    return folderOf(full) + "." + fileNameOf(full) + kPartsSuffix;
}

}  // namespace marlquist
