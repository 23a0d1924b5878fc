#pragma once

#include <cstdint>
#include <string>

#include "marlquist/rom/VgmHeader.h"

namespace marlquist {

// The texts of a tune's GD3 tag, in UTF-8: English and Japanese of each.
struct Gd3Tags {
    std::string title, titleJapanese;
    std::string game, gameJapanese;
    std::string system, systemJapanese;
    std::string author, authorJapanese;
};

inline constexpr double kVgmSampleRate = 44100.0;

// What a tune is, as far as its header and tag tell.
struct TuneInfo {
    bool headerRead = false;  // the header is sound: chips and lengths are known
    bool unreadable = false;  // the file could not be opened or read: it may yet come back
    std::string chips;  // "SN76489 x2, YM2612", as the player's menu names them
    std::uint32_t totalSamples = 0;
    std::uint32_t loopSamples = 0;  // 0 when the tune does not loop
    Gd3Tags tags;                   // empty when the tag was not read, is missing or damaged
    bool tagsRead = false;          // the tag was asked for (it may still be empty)
    // Empty when lutebox.gba plays the tune; otherwise why not, in the player's words: the file
    // cannot be read, "not a VGM file", "damaged header: ...", "needs YM2612".
    std::string problem;
    // What is odd about a tune that plays anyway ("odd SN76489 clock"); usually empty.
    std::string note;

    bool playable() const { return problem.empty(); }
    double seconds() const { return totalSamples / kVgmSampleRate; }
    double loopSeconds() const { return loopSamples / kVgmSampleRate; }
};

enum class TuneInfoDepth {
    Header,        // the first bytes only: cheap enough for every row on screen
    HeaderAndTag,  // also the GD3 tag, which sits behind the tune's data
};

// The tag is sought at most this far into a tune's data: a .vgz must be inflated up to it, and
// a hostile one could claim gigabytes of it.
inline constexpr std::uint64_t kGd3SearchLimit = 64u << 20;
// Tag text beyond this many bytes is not read.
inline constexpr std::uint32_t kGd3MaxSize = 64u << 10;

// Reads a tune file (plain or gzip, by its content, as the ROM build reads it) and tells what
// it is. Never throws for what the file holds; memory and time are bounded by the limits above.
TuneInfo ReadTuneInfo(const std::string& path, TuneInfoDepth depth);

// The GD3 texts from a tag's bytes, starting at its "Gd3 " mark. False (tags left empty) when
// the mark or the version is wrong or the texts are cut short before the author.
bool ParseGd3(const unsigned char* bytes, std::size_t size, Gd3Tags& tags);

}  // namespace marlquist
