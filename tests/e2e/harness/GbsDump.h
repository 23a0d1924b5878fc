#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

// Turns the text that `gbsplay -o iodumper` prints (the player's initial register values,
// then "subsong N", then one line per write: the Game Boy cycles since the last write in hex
// and "ffXX=YY") into a Game Boy VGM. Writes outside the sound registers (timer, interrupt
// enable) are left out, and so is every write for which `drop(address)` is true. The tune is
// padded with a wait up to `seconds` long. Throws std::runtime_error on a malformed line.
std::vector<std::uint8_t> GbsDumpToVgm(const std::string& dumpText, double seconds,
                                       const std::function<bool(std::uint16_t)>& drop = {});

}  // namespace e2e
