#pragma once

#include <cstdint>
#include <string>

#include "marlquist/tunelist/TuneList.h"

namespace marlquist {

// What a build can know for certain about its archive before it writes anything.
struct ArchivePlan {
    std::uint64_t tuneCount = 0;
    // A size the archive cannot stay below: header, directory, and the data of every plain
    // tune file, padded, which the reader delivers byte for byte. A gzip file counts nothing,
    // since what it inflates to is known only once it has been read (a damaged or cut file may
    // give nothing, a trailer's size field may be anything): the build enforces the real limit
    // as it writes.
    std::uint64_t archiveBytesAtLeast = 0;
    // A tune node's path that leads to the output file itself, or nullptr.
    const std::string* tuneThatIsOutput = nullptr;
};

// Walks the list in node order and looks at every tune file that exists.
ArchivePlan PlanArchive(const TuneList& list, const std::string& outputPath);

// The size of the ROM a list makes, found by reading every tune the way the build does (gzip
// files inflated, without writing anything), for telling the user how far a ROM that cannot be
// built passes its limit.
struct RomMeasure {
    // The whole ROM: player, archive header, directory and every entry padded. When atLeast is
    // set, counting stopped once it passed the measure's cap (a gzip file that inflates without
    // end must not hold the user for hours).
    std::uint64_t romBytes = 0;
    bool atLeast = false;
    // The first tune with which the ROM passes the limit; nullptr when the player and the
    // directory alone pass it, or when nothing does.
    const std::string* firstTuneOver = nullptr;
};

RomMeasure MeasureRom(const TuneList& list, std::uint64_t playerBytes, std::uint64_t limit,
                      std::uint64_t cap);

}  // namespace marlquist
