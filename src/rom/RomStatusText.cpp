// The texts a build leaves for the user once it has finished.
#include <charconv>
#include <filesystem>
#include <string>

#include "marlquist/rom/RomBuilder.h"

namespace marlquist {

namespace {

// value with two decimals, rounded, and decimalSeparator in place of the point. to_chars
// ignores the C locale, so the result does not depend on what setlocale() was told.
std::string TwoDecimals(double value, const std::string& decimalSeparator) {
    char digits[64];
    auto [end, ec] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
    std::string text(digits, ec == std::errc() ? end : digits);
    if (auto point = text.find('.'); point != std::string::npos) {
        text.replace(point, 1, decimalSeparator);
    }
    return text;
}

}  // namespace

std::string RomCreatedText(const std::string& outputPath, std::uint64_t romSize,
                           const std::string& decimalSeparator) {
    return "ROM created: " + std::filesystem::path(outputPath).filename().string() + " (" +
           TwoDecimals(static_cast<double>(romSize) / 131072.0, decimalSeparator) + "Mbit)";
}

std::string TooLargeForCartridgeText(std::uint64_t romBytes, bool atLeast, std::uint64_t limit,
                                     const std::string& firstTuneOver) {
    constexpr std::uint64_t kMebibyte = 1024 * 1024;
    std::string text = "The ROM would be " + std::string(atLeast ? "at least " : "") +
                       std::to_string(romBytes) + " bytes long, more than the " +
                       std::to_string(limit) + " bytes";
    if (limit % kMebibyte == 0) {
        text += " (" + std::to_string(limit / kMebibyte) + " MiB)";
    }
    text += " of cartridge a GBA can address";
    text += firstTuneOver.empty() ? ", before any tune's data"
                                  : ": " + firstTuneOver + " is the first tune that does not fit";
    return text + ". Remove some tunes; ROM creation aborted.";
}

std::string UnreadTuneText(const UnreadTune& tune) {
    if (tune.bytesKept == 0) {
        return tune.reason + " (its entry in the ROM is empty)";
    }
    return tune.reason + " (its entry in the ROM holds only the first " +
           std::to_string(tune.bytesKept) + " bytes)";
}

}  // namespace marlquist
