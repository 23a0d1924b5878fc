#pragma once

#include <cstdint>
#include <string>

#include "marlquist/tunelist/TuneList.h"

namespace marlquist {

// What a build can know about its archive before it writes anything.
struct ArchivePlan {
    std::uint64_t tuneCount = 0;
    // The archive's size as far as the tune files tell in advance: header, directory, and every
    // tune's data padded to 16 bytes, a plain file by its size, a gzip file by the size its
    // last member's trailer records (ISIZE), but never more than deflate can expand the file
    // to, so that a damaged trailer cannot make the estimate absurd. Multi-member files and
    // trailing junk can make the real archive larger: the build checks again as it writes.
    std::uint64_t archiveBytesEstimate = 0;
    // A tune node's path that leads to the output file itself, or nullptr.
    const std::string* tuneThatIsOutput = nullptr;
};

// Walks the list in node order and looks at every tune file that exists.
ArchivePlan PlanArchive(const TuneList& list, const std::string& outputPath);

// Data bytes plus the zero bytes that pad them to a multiple of 16.
inline std::uint64_t PaddedTo16(std::uint64_t length) {
    return (length + 15) & ~std::uint64_t{15};
}

}  // namespace marlquist
