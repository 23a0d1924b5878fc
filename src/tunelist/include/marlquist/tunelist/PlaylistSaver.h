#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "marlquist/tunelist/TuneList.h"

namespace marlquist {

// What saving the list as playlists did.
struct PlaylistSaveResult {
    // False when nothing was written or changed; error then says why.
    bool saved = false;
    std::string error;
    // Playlist files written, the root playlist included.
    std::size_t files = 0;
    // What a playlist cannot carry as arranged, one sentence each: tunes left out, playlists
    // saved under another name, tunes not there now. Empty when adding the root playlist to an
    // empty list gives back exactly this tree.
    std::vector<std::string> notes;
};

// Saves the list as playlists, so that adding rootPath to an empty list gives one playlist node
// (named after rootPath) that holds the tree as it stands: the same nodes, captions and order.
//
// rootPath (a name ending in .m3u, in an existing folder D) lists the root level. Every
// playlist node gets a file of its own, named after its caption so that it keeps its caption,
// in a folder of its own inside the hidden folder D/.<root file name>.playlists: the n-th
// playlist node among its siblings lives in the folder n below its parent's folder (the root's
// being the hidden folder itself), so equal captions never share a file. The hidden folder is
// skipped when D is dropped on the window or walked by the command line, so that only the root
// playlist is added then. Lines are relative paths, so the playlists move with the collection;
// a tune whose relative path would lead elsewhere (a link in D's path) is listed by its
// absolute path.
//
// rootPath itself is replaced (the caller asks the user first). The hidden folder is replaced
// only when a save made it and nothing else has been put into it; otherwise nothing is written
// and error names what is in the way. Everything is written beside rootPath first and renamed
// into place at the end, so a failed save leaves the old playlists as they were.
PlaylistSaveResult SavePlaylists(const TuneList& list, const std::string& rootPath);

// Whether path's file name ends in .m3u (in any letter case), as a playlist's must for adding
// to take it for one.
bool IsPlaylistName(const std::string& path);

// The folder that holds the nested playlists of rootPath.
std::string PlaylistPartsFolder(const std::string& rootPath);

}  // namespace marlquist
