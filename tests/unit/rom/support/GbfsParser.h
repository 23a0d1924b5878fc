#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace marlquist::testing {

// One directory entry as read back from an archive.
struct GbfsEntry {
    std::string name;  // the 24 name bytes up to the first zero
    bool nameAllZero = false;
    std::uint32_t length = 0;
    std::uint32_t dataOffset = 0;
    std::vector<std::uint8_t> data;
};

struct GbfsArchive {
    std::uint32_t totalLength = 0;
    std::uint16_t directoryOffset = 0;
    std::uint16_t entryCount = 0;
    bool reservedZero = false;
    std::vector<GbfsEntry> entries;
};

// Reads a GBFS archive that starts at `start` inside `file` (a whole ROM), written without
// reference to the writer so that the two cannot share a mistake. Returns an empty string
// when the archive is well formed, else the first fault found; `archive` holds what was read.
std::string ParseGbfs(const std::vector<std::uint8_t>& file, std::size_t start,
                      GbfsArchive& archive);

// Reads a whole file into memory (empty when it cannot be read).
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

}  // namespace marlquist::testing
