#include "SavePlaylistsCommand.h"

#include "marlquist/tunelist/PlaylistSaver.h"

namespace marlquist::cli {

bool SavePlaylistsTo(const TuneList& list, const std::string& rootPath, std::ostream& out,
                     std::ostream& errors) {
    // The root playlist is the file the user named, replaced as -o replaces its ROM; the
    // hidden folder beside it is replaced only when an earlier save wrote all it holds.
    const PlaylistSaveResult result = SavePlaylists(list, rootPath);
    if (!result.saved) {
        errors << "marlquist-cli: " << result.error << '\n';
        return false;
    }
    for (const std::string& note : result.notes) {
        errors << "marlquist-cli: " << note << '\n';
    }
    out << "Playlists saved: " << rootPath << " (" << result.files
        << (result.files == 1 ? " file)\n" : " files)\n");
    return result.notes.empty();
}

}  // namespace marlquist::cli
