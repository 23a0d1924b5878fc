#include "marlquist/rom/RomTitle.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "marlquist/rom/BootLogo.h"

namespace marlquist {

namespace {

constexpr char kFallbackTitle[] = "LUTEBOX";

// Title characters beyond letters and digits: the punctuation commercial titles use, which
// every menu font has.
bool IsTitlePunctuation(char c) {
    return std::string_view(" !&'-._").find(c) != std::string_view::npos;
}

}  // namespace

std::string RomTitleFor(const std::string& outputPath) {
    std::string_view name = outputPath;
    if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    name = name.substr(0, name.rfind('.'));
    std::string title;
    for (const char c : name) {
        if (title.size() == kTitleSize) {
            break;
        }
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            (c != ' ' && IsTitlePunctuation(c))) {
            title += c;
        } else if (c >= 'a' && c <= 'z') {
            title += static_cast<char>(c - 'a' + 'A');
        } else if (!title.empty() && title.back() != ' ') {
            title += ' ';
        }
    }
    while (!title.empty() && title.back() == ' ') {
        title.pop_back();
    }
    return title.empty() ? std::string(kFallbackTitle) : title;
}

void PutRomTitle(std::uint8_t* header, const std::string& title) {
    std::uint8_t* field = header + kTitleOffset;
    std::memset(field, 0, kTitleSize);
    std::memcpy(field, title.data(), std::min(title.size(), kTitleSize));
    header[kComplementOffset] = GbaHeaderComplement(header);
}

}  // namespace marlquist
