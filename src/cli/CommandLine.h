#pragma once

#include <string>
#include <vector>

#include "marlquist/rom/ErrorState.h"

namespace marlquist::cli {

// Exit codes of marlquist-cli.
enum class ExitCode : int {
    Ok = 0,
    Failed = 1,  // a path could not be added, or the ROM was not built whole (errors on stderr)
    Usage = 2,   // the command line is wrong (the usage is on stderr)
};

struct Options {
    bool help = false;
    bool version = false;
    bool sortRoot = false;
    bool list = false;
    bool info = false;
    std::vector<std::string> paths;
    // -o OUT.gba: build a ROM from the list into this file; --player FILE: the player image
    // (empty: lutebox.gba beside the executable, else in ../share/marlquist from there).
    std::string outputPath;
    std::string playerPath;
    // --boot-logo FILE.gba: the GBA ROM whose boot logo the built ROM gets (empty: none).
    std::string bootLogoPath;
    // --save-playlists ROOT.m3u: save the list as playlists, ROOT.m3u the root one (empty:
    // none).
    std::string playlistsPath;
};

// Fills options from the arguments; false, with the mistake recorded in errors, when the
// command line is wrong.
bool ParseCommandLine(const std::vector<std::string>& args, Options& options, ErrorState& errors);

// The text --help prints, and the one a wrong command line gets on stderr.
std::string UsageText();

}  // namespace marlquist::cli
