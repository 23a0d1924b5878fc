#pragma once

#include <ostream>
#include <string>

#include "marlquist/tunelist/TuneList.h"

namespace marlquist::cli {

// --save-playlists: saves the list as playlists with rootPath the root one. The status goes to
// out, what could not be kept and a failure to errors. True when the playlists were saved and
// adding them gives the list back whole.
bool SavePlaylistsTo(const TuneList& list, const std::string& rootPath, std::ostream& out,
                     std::ostream& errors);

}  // namespace marlquist::cli
