#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace marlquist {

// The GBA header's title: what flash-cart menus and emulators show for a ROM.
inline constexpr std::size_t kTitleOffset = 0xA0;
inline constexpr std::size_t kTitleSize = 12;

// The title for a ROM saved as outputPath: its file name without folder and last extension, in
// the characters the header's title allows (upper-case A-Z, 0-9, space and ! & ' - . _),
// letters raised to upper case, every run of other bytes (UTF-8 letters included) made one
// space, cut to 12 characters, without spaces at either end. A name with nothing left gives
// "LUTEBOX", the player's own title.
std::string RomTitleFor(const std::string& outputPath);

// Writes title (at most kTitleSize bytes, zero-padded) into a GBA header (kGbaHeaderSize bytes)
// and sets the complement to match.
void PutRomTitle(std::uint8_t* header, const std::string& title);

}  // namespace marlquist
