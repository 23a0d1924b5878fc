#pragma once

#include <cstdio>
#include <string>

#include "marlquist/tunelist/TuneList.h"

namespace marlquist::cli {

// What `-o OUT.gba [--player FILE]` asks for.
struct BuildRequest {
    std::string outputPath;
    // Empty: lutebox.gba in the executable's folder.
    std::string playerPath;
};

// Create ROM for the command line, without the save dialog: the player check, the tune count,
// the "is the player" check, then the build. Messages and errors go to err, the final status
// text to out; a progress bar is drawn on err only when err is a terminal. Returns the exit
// code: 0 for a ROM built, 1 otherwise.
int RunBuild(const TuneList& list, const BuildRequest& request, std::FILE* out, std::FILE* err);

// The folder of the running executable (from /proc/self/exe), "" when it cannot be read.
std::string ExecutableFolder();

}  // namespace marlquist::cli
