#pragma once

#include <cstddef>
#include <cstdint>

#include "marlquist/rom/Output.h"

namespace marlquist {

// Writes one GBFS archive into an Output positioned directly behind the player image:
// begin(N), then for each of the N entries beginEntry / appendData... / endEntry, then finish.
// Each call returns false once the output has failed (see Output::error()).
class GbfsWriter {
public:
    explicit GbfsWriter(Output& out) : out_(out) {}

    // Takes the current position as the archive start and writes the placeholder header.
    bool begin(std::uint32_t entryCount);
    // Positions the output at the next entry's data offset.
    bool beginEntry();
    // Appends bytes to the current entry.
    bool appendData(const void* data, std::size_t length);
    // Pads the entry to 16 bytes with zeros and writes its directory slot.
    bool endEntry();
    // Rewrites the header with the entry count and the total length.
    bool finish();

    std::uint64_t archiveStart() const { return start_; }
    std::uint32_t entryIndex() const { return index_; }

    static constexpr std::uint32_t kHeaderSize = 32;
    static constexpr std::uint32_t kEntrySize = 32;

private:
    Output& out_;
    std::uint64_t start_ = 0;
    std::uint64_t nextDataOffset_ = 0;
    std::uint64_t entryLength_ = 0;
    std::uint32_t index_ = 0;
};

}  // namespace marlquist
