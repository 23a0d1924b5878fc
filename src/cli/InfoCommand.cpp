#include "InfoCommand.h"

#include <charconv>
#include <string>

#include "ListCommand.h"

namespace marlquist::cli {

namespace {

std::string Seconds(double seconds) {
    char text[32];
    const auto result =
        std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 2);
    return std::string(text, result.ptr);
}

const std::string& EnglishElseJapanese(const std::string& english, const std::string& japanese) {
    return english.empty() ? japanese : english;
}

}  // namespace

std::string InfoLine(const std::string& path, const TuneInfo& info) {
    std::string line = EscapedForListing(path);
    line += '\t';
    if (info.headerRead) {
        line += EscapedForListing(info.chips);
        line += '\t' + Seconds(info.seconds()) + '\t' + Seconds(info.loopSeconds());
    } else {
        line += "\t\t";
    }
    line += '\t';
    line += EscapedForListing(EnglishElseJapanese(info.tags.title, info.tags.titleJapanese));
    line += '\t';
    line += EscapedForListing(EnglishElseJapanese(info.tags.game, info.tags.gameJapanese));
    line += '\t';
    line += info.playable() ? std::string("playable") : EscapedForListing(info.problem);
    return line;
}

void PrintInfo(const TuneList& list, std::ostream& out) {
    for (std::size_t i = 0; i < list.count(); ++i) {
        const Node* node = list.nodeAt(i);
        if (!node->isTune()) {
            continue;
        }
        const std::string line =
            InfoLine(*node->data(), ReadTuneInfo(*node->data(), TuneInfoDepth::HeaderAndTag)) +
            '\n';
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
    out.flush();
}

}  // namespace marlquist::cli
