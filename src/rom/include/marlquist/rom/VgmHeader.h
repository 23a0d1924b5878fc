#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace marlquist {

// What the player's own header reader (player/core/vgm_header.c, compiled for the host) says of
// a tune, in its words, so that the window, marlquist-cli and the player agree on every tune.
struct VgmHeader {
    bool sound = false;           // the header can be trusted: chips and lengths are known
    std::string chips;            // "SN76489 x2, YM2612"; "" for none
    std::string problem;          // why the player does not play it; "" when it does
    std::string note;             // what is odd about a tune that plays anyway ("odd ... clock")
    std::uint32_t totalSamples = 0;
    std::uint32_t loopSamples = 0;   // 0 when the tune does not loop
    std::uint64_t gd3Position = 0;   // absolute; 0 when the tune has no tag
};

// Stands for the size of a file that is not known (a .vgz whose head was read whole).
inline constexpr std::uint64_t kVgmSizeUnknown = ~std::uint64_t{0};

// How many of a tune's first bytes ReadVgmHeader needs, from the `have` read so far (read
// 0x100 first): the header up to its data and the first commands it looks through.
std::size_t VgmHeadWanted(const unsigned char* head, std::size_t have);

// Reads the header from the first `have` bytes of a tune of `fileSize` bytes.
VgmHeader ReadVgmHeader(const unsigned char* head, std::size_t have, std::uint64_t fileSize);

}  // namespace marlquist
