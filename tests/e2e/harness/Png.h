#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// A PNG of 8-bit RGB pixels (colour type 2), one IDAT, no filtering: enough for screenshots.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace e2e
