#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "marlquist/tunelist/TuneList.h"
#include "marlquist/tunelist/TunePaths.h"

namespace marlquist::cli {

// What adding the command line's paths came to.
struct AddOutcome {
    // A playlist could not be read: the paths after it were not added.
    bool stopped = false;
    // PATHs that name no file or folder; the others were added all the same.
    std::size_t missingPaths = 0;
    // Playlist lines that name no file, and URL lines: left out, as the list's rule says.
    std::size_t lineNamesNoFile = 0;
    std::size_t urlLines = 0;
};

// Adds each path in order at the root level, as a drop on the window would, relative paths
// taken against the current folder. Each path that names nothing and each playlist line left
// out (save blank and comment lines) gets a line on `errors` as it is met, then the lines left
// out are counted on one more line. Stops at the first playlist that cannot be read, with its
// error on `errors`.
AddOutcome AddPaths(TuneList& list, TunePaths& paths, const std::vector<std::string>& args,
                    std::ostream& errors);

}  // namespace marlquist::cli
