#pragma once

#include <string>

#include "marlquist/tunelist/TuneList.h"

namespace marlquist::testing {

// The list in node order, one node a line: two spaces per level, then "P caption" or
// "T caption". With withPaths, a tune line ends in " = <registered path>" with `strip`
// removed from its front, so that expectations need not spell the temporary folder.
std::string TreeText(const TuneList& list, bool withPaths = false, const std::string& strip = {});

}  // namespace marlquist::testing
