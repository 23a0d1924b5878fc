#pragma once

#include <ostream>

#include "marlquist/tunelist/TuneList.h"

namespace marlquist::cli {

// Prints the list in node order, one node a line: two spaces per level, then "P " and the
// caption for a playlist node, or "T ", the caption, a TAB and the registered path for a tune
// node. Captions and paths go out as the bytes they are.
void PrintList(const TuneList& list, std::ostream& out);

}  // namespace marlquist::cli
