#pragma once

#include <stdexcept>
#include <string>

#include "marlquist/tunelist/TuneList.h"
#include "marlquist/tunelist/TunePaths.h"

namespace marlquist {

// Raised when a playlist exists but cannot be read: "Cannot open file "<path>". <reason>".
class AddPathError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Turns one path (a tune file, a playlist or a folder) into nodes under parent (nullptr: the
// root level) and registers every tune it adds. Throws AddPathError; nodes added before the
// error stay.
void AddPath(TuneList& list, TunePaths& paths, Node* parent, const std::string& path);

// The caption of the node made for path: its file name without folder and last extension.
std::string BareFileName(const std::string& path);

}  // namespace marlquist
