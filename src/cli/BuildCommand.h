#pragma once

#include <cstdio>
#include <string>

#include "marlquist/tunelist/TuneList.h"

namespace marlquist::cli {

// What `-o OUT.gba [--player FILE]` asks for.
struct BuildRequest {
    std::string outputPath;
    // Empty: the player PlayerPathFor finds from the executable's folder.
    std::string playerPath;
    // Empty: the player image goes into the ROM unchanged; else the GBA ROM whose boot logo
    // the ROM's header gets.
    std::string bootLogoPath;
};

// Create ROM for the command line, without the save dialog: the player check, the tune count,
// the "is the player" check, then the build. Messages and errors go to err, one line for each
// tune that could not be read whole among them; the final status text goes to out, or to err
// when the output is the very file out writes to. A progress bar is drawn on err only when err
// is a terminal. True when a ROM was built and every tune was read whole.
bool RunBuild(const TuneList& list, const BuildRequest& request, std::FILE* out, std::FILE* err);

}  // namespace marlquist::cli
