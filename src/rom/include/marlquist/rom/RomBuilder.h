#pragma once

#include <cstdint>
#include <string>

#include "marlquist/tunelist/TuneList.h"

namespace marlquist {

// How a build tells the front end (window or command line) what it is doing.
class BuildProgress {
public:
    virtual ~BuildProgress() = default;
    virtual void setStatusText(const std::string& text) = 0;
    virtual void setProgressMax(int max) = 0;
    virtual void setProgressPosition(int position) = 0;
    // Lets the front end handle pending events (the window repaints its status bar).
    virtual void pumpMessages() = 0;
};

// The result of one build.
struct BuildResult {
    bool ok = false;
    // On failure: the reason, naming the file ("<path>: <reason>").
    std::string error;
    // The output's size in bytes, player image included.
    std::uint64_t romSize = 0;
    // True when the ROM exceeds the 32 MiB a GBA cartridge maps: built, but it will not run.
    bool tooLargeForCartridge = false;
};

// Number of tune nodes anywhere in the list.
std::uint32_t CountTunes(const TuneList& list);

// Writes playerPath followed by a GBFS archive of every tune of list, in node order, to
// outputPath, reporting through progress. Checks that come before the save dialog (player
// missing, no tunes, output is the player) are the caller's: see the functions below.
// Refuses, before writing anything, more than 65535 tunes or an archive beyond 32-bit fields.
BuildResult BuildRom(const TuneList& list, const std::string& playerPath,
                     const std::string& outputPath, BuildProgress& progress);

// True when outputPath leads to the same file as playerPath (same device and inode through
// any spelling or link), or, where the output does not exist yet, the spellings are equal.
bool IsPlayerImage(const std::string& outputPath, const std::string& playerPath);

// "ROM created: <file name> (<megabits>Mbit)", the size with two decimals and the decimal
// separator given.
std::string RomCreatedText(const std::string& outputPath, std::uint64_t romSize,
                           char decimalSeparator);

}  // namespace marlquist
