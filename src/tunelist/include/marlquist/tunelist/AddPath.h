#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

#include "marlquist/tunelist/TuneList.h"
#include "marlquist/tunelist/TunePaths.h"

namespace marlquist {

// Raised when a playlist exists but cannot be read: "Cannot open file "<path>". <reason>", or
// when it lists more than kMaxPlaylistNodes nodes.
class AddPathError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One playlist added, with everything it lists (nested playlists included), makes at most this
// many nodes; the rest of it is left out with an AddPathError naming it.
inline constexpr std::size_t kMaxPlaylistNodes = 1'000'000;

// Playlists nest at most this deep, the one added first counted; a line beyond it is passed
// over like a line that names nothing. Deeper chains are never made by hand, and the limit
// keeps the recursion (and the tree the view walks) within the stack.
inline constexpr std::size_t kMaxPlaylistDepth = 256;

// Something AddPath passed over without a word, for a caller that wants to tell the user (the
// command line does; the window keeps the list's rule of skipping these silently).
struct AddPathSkip {
    enum class Kind {
        PathMissing,      // the path given to AddPath itself names nothing
        LineNamesNoFile,  // a playlist line that is a path, but not of an existing file
        LineIsUrl,        // a playlist line that is a URL ("scheme://...")
    };
    Kind kind;
    // The path given to AddPath, or the playlist the line is in.
    std::string path;
    // The line as read, for the two kinds of line.
    std::string line;
};
// Called once for each thing passed over, in the order met.
using AddPathSkipped = std::function<void(const AddPathSkip&)>;

// Turns one path (a tune file, a playlist or a folder) into nodes under parent (nullptr: the
// root level) and registers every tune it adds. Throws AddPathError; nodes added before the
// error stay. Blank lines and comment or tag lines ("#...") of a playlist are not reported to
// skipped; lines too long for a path are passed over unreported too.
// Paths are byte strings with '/' between folders; in playlist lines a backslash separates
// folders too. Folder entries are taken in name order, letter case ignored. A playlist already
// being read further up the same chain, or nested deeper than 256 playlists, adds nothing; a
// folder (by device and inode) is walked at most once per call, however many links lead to it.
// Only regular files count as files.
void AddPath(TuneList& list, TunePaths& paths, Node* parent, const std::string& path,
             const AddPathSkipped& skipped = {});

// The caption of the node made for path: its file name without folder and last extension.
std::string BareFileName(const std::string& path);

}  // namespace marlquist
