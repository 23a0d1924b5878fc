#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace marlquist::testing {

using Bytes = std::vector<std::uint8_t>;

// How to dress a gzip member's header. Defaults give the plainest valid header.
struct GzipHeaderOptions {
    std::uint8_t method = 8;
    std::uint8_t extraFlagBits = 0;  // OR-ed into the flag byte as they are (reserved bits...)
    bool text = false;               // FTEXT
    bool headerCrc = false;          // FHCRC (a correct CRC-16 of the header)
    Bytes extra;                     // FEXTRA payload, when extraField is set
    bool extraField = false;
    std::string name;  // FNAME when nonEmpty or forceName
    bool forceName = false;
    std::string comment;  // FCOMMENT when nonEmpty or forceComment
    bool forceComment = false;
};

// The header bytes alone, as the options describe.
Bytes GzipHeader(const GzipHeaderOptions& options = {});

// Raw deflate data (RFC 1951) of `data`, made with zlib's deflate at `level`.
Bytes RawDeflate(const Bytes& data, int level = 6);

// The 8-byte trailer: CRC-32 then length, little-endian.
Bytes GzipTrailer(const Bytes& data);

// A whole member: header, deflate data, trailer.
Bytes GzipMember(const Bytes& data, const GzipHeaderOptions& options = {}, int level = 6);

// Bytes with the texture of a VGM stream: a header, then chip register writes (0x50, 0x52,
// 0xB3 ...) and waits (0x61, 0x62, 0x63, 0x7n) in repeating patterns with small variations,
// ending with 0x66. Deterministic for a given seed.
Bytes VgmLikeData(std::size_t size, std::uint32_t seed);

Bytes Concat(std::initializer_list<Bytes> parts);

}  // namespace marlquist::testing
