#include "BuildProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace marlquist::cli {

namespace {

constexpr int kBarWidth = 24;

int TerminalColumns(std::FILE* stream) {
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

// File names reach the terminal: control bytes could move the cursor or worse, so they show as
// '?'. The text is cut to `room` bytes without splitting a UTF-8 sequence.
std::string Printable(const std::string& text, std::size_t room) {
    std::string shown;
    for (unsigned char c : text) {
        shown += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    }
    if (shown.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        shown.resize(cut);
    }
    return shown;
}

}  // namespace

BuildProgressBar::BuildProgressBar(std::FILE* stream)
    : stream_(stream), enabled_(::isatty(::fileno(stream)) == 1) {}

void BuildProgressBar::setStatusText(const std::string& text) {
    text_ = text;
    draw();
}

void BuildProgressBar::setProgressMax(int max) {
    max_ = std::max(max, 0);
    draw();
}

void BuildProgressBar::setProgressPosition(int position) {
    position_ = std::clamp(position, 0, max_);
    draw();
}

void BuildProgressBar::draw() {
    if (!enabled_) {
        return;
    }
    const int filled =
        max_ > 0 ? static_cast<int>(static_cast<long long>(position_) * kBarWidth / max_) : 0;
    std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] ";
    const int columns = TerminalColumns(stream_);
    // One column stays free so that the cursor never wraps to the next line.
    const std::size_t used = line.size() - 1;
    const std::size_t room =
        columns > static_cast<int>(used) + 1 ? static_cast<std::size_t>(columns) - used - 1 : 0;
    line += Printable(text_, room);
    line += "\x1b[K";  // erase what a longer earlier line left
    std::fputs(line.c_str(), stream_);
    std::fflush(stream_);
    drawn_ = true;
}

void BuildProgressBar::finish() {
    if (drawn_) {
        std::fputs("\r\x1b[K", stream_);
        std::fflush(stream_);
        drawn_ = false;
    }
}

}  // namespace marlquist::cli
