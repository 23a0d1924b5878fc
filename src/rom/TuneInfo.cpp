// Reads a tune's header and, when asked, its GD3 tag through the tune reader, so that .vgz
// tunes are inflated as the ROM build inflates them.
#include "marlquist/rom/TuneInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "GzipMagic.h"
#include "UniqueFd.h"
#include "marlquist/platform/FileSystem.h"
#include "marlquist/rom/TuneReader.h"

namespace marlquist {

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
// Enough for every header that starts its data at the usual 0x100 or before.
constexpr std::size_t kFirstRead = 0x100;
constexpr std::uint32_t kGd3Version = 0x100;
constexpr std::size_t kGd3FixedSize = 12;
// Title, game, system, author, each English then Japanese; the date, the ripper and the notes
// that follow are not shown anywhere.
constexpr int kGd3TextsShown = 8;

struct ReaderCloser {
    void operator()(TuneReader* reader) const { TuneClose(reader); }
};
using ReaderHandle = std::unique_ptr<TuneReader, ReaderCloser>;

std::uint32_t Le32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one zero-ended UTF-16LE text from bytes[pos, size) and moves pos past its end mark;
// false when the end mark is missing. A surrogate without its partner becomes U+FFFD.
bool ReadUtf16Text(const unsigned char* bytes, std::size_t size, std::size_t& pos,
                   std::string& text) {
    text.clear();
    auto unitAt = [&](std::size_t at) { return char16_t(bytes[at] | bytes[at + 1] << 8); };
    while (pos + 2 <= size) {
        const char16_t unit = unitAt(pos);
        pos += 2;
        if (unit == 0) {
            return true;
        }
        if (unit >= 0xD800 && unit < 0xDC00 && pos + 2 <= size) {
            const char16_t low = unitAt(pos);
            if (low >= 0xDC00 && low < 0xE000) {
                pos += 2;
                AppendUtf8(text, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (low - 0xDC00));
                continue;
            }
        }
        AppendUtf8(text, unit >= 0xD800 && unit < 0xE000 ? char32_t{0xFFFD} : char32_t{unit});
    }
    return false;
}

// Whether the file holds gzip data (the tune is inflated from it).
bool IsGzipFile(const std::string& path) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    unsigned char magic[2];
    return file.valid() && ::pread(file.get(), magic, sizeof magic, 0) == sizeof magic &&
           StartsWithGzipMagic(magic, sizeof magic);
}

// Reads up to want bytes into buf; fewer only at the end of the data or on an error.
std::size_t ReadUpTo(TuneReader* reader, unsigned char* buf, std::size_t want) {
    std::size_t got = 0;
    while (got < want) {
        const std::int32_t n = TuneRead(reader, buf + got, static_cast<std::uint32_t>(want - got));
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// Passes over count bytes of data; false when the data ends first.
bool Skip(TuneReader* reader, std::uint64_t count) {
    std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunkSize]);
    while (count > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count, kChunkSize));
        const std::size_t got = ReadUpTo(reader, chunk.get(), want);
        if (got < want) {
            return false;
        }
        count -= got;
    }
    return true;
}

// Reads the tag on from the reader, which stands after the `head` bytes read already: an old
// tune's head holds its first commands too, and a short tune's tag may lie among them.
void ReadTags(TuneReader* reader, const std::vector<unsigned char>& head, const VgmHeader& header,
              TuneInfo& info) {
    const std::uint64_t position = head.size();
    std::string tag;
    if (header.gd3Position == 0 || header.gd3Position > kGd3SearchLimit) {
        return;
    }
    if (header.gd3Position < position) {
        tag.assign(head.begin() + static_cast<std::ptrdiff_t>(header.gd3Position), head.end());
    } else if (!Skip(reader, header.gd3Position - position)) {
        return;
    }
    // Reads on until the tag holds `want` bytes; false when the data ends first.
    auto readTo = [&](std::size_t want) {
        if (tag.size() >= want) {
            return true;
        }
        const std::size_t had = tag.size();
        tag.resize(want);
        const std::size_t got =
            ReadUpTo(reader, reinterpret_cast<unsigned char*>(tag.data()) + had, want - had);
        tag.resize(had + got);
        return tag.size() == want;
    };
    if (!readTo(kGd3FixedSize)) {
        return;
    }
    const std::uint32_t length =
        std::min(Le32(reinterpret_cast<const unsigned char*>(tag.data()) + 8), kGd3MaxSize);
    readTo(kGd3FixedSize + length);
    tag.resize(std::min<std::size_t>(tag.size(), kGd3FixedSize + length));
    ParseGd3(reinterpret_cast<const unsigned char*>(tag.data()), tag.size(), info.tags);
}

// A plain file's data is the file itself, so its tag is read where it stands, without reading
// the tune's data before it. False when the file holds gzip data (or cannot be read), which
// must be inflated up to the tag instead.
bool ReadPlainTags(const std::string& path, const VgmHeader& header, TuneInfo& info) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    unsigned char magic[2];
    if (!file.valid() || ::pread(file.get(), magic, sizeof magic, 0) != sizeof magic ||
        StartsWithGzipMagic(magic, sizeof magic)) {
        return false;
    }
    if (header.gd3Position == 0) {
        return true;
    }
    unsigned char fixed[kGd3FixedSize];
    const auto at = static_cast<off_t>(header.gd3Position);
    if (::pread(file.get(), fixed, sizeof fixed, at) != static_cast<ssize_t>(sizeof fixed)) {
        return true;
    }
    const std::uint32_t length = std::min(Le32(fixed + 8), kGd3MaxSize);
    std::string tag(reinterpret_cast<const char*>(fixed), sizeof fixed);
    tag.resize(sizeof fixed + length);
    const ssize_t got = ::pread(file.get(), tag.data() + sizeof fixed, length,
                                at + static_cast<off_t>(sizeof fixed));
    tag.resize(sizeof fixed + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    ParseGd3(reinterpret_cast<const unsigned char*>(tag.data()), tag.size(), info.tags);
    return true;
}

}  // namespace

bool ParseGd3(const unsigned char* bytes, std::size_t size, Gd3Tags& tags) {
    tags = {};
    if (size < kGd3FixedSize ||
        std::string_view(reinterpret_cast<const char*>(bytes), 4) != "Gd3 " ||
        Le32(bytes + 4) != kGd3Version) {
        return false;
    }
    const std::size_t end =
        kGd3FixedSize + std::min<std::size_t>(Le32(bytes + 8), size - kGd3FixedSize);
    std::string* const texts[kGd3TextsShown] = {
        &tags.title,  &tags.titleJapanese,  &tags.game,   &tags.gameJapanese,
        &tags.system, &tags.systemJapanese, &tags.author, &tags.authorJapanese};
    std::size_t pos = kGd3FixedSize;
    for (std::string* text : texts) {
        if (!ReadUtf16Text(bytes, end, pos, *text)) {
            tags = {};
            return false;
        }
    }
    return true;
}

TuneInfo ReadTuneInfo(const std::string& path, TuneInfoDepth depth) {
    TuneInfo info;
    // As the build does: only a regular file is read, since opening a FIFO would wait for a
    // writer, and the window asks from its one thread.
    struct stat st {};
    const bool statted = ::stat(path.c_str(), &st) == 0;
    if (statted && !S_ISREG(st.st_mode)) {
        info.problem = "cannot be read: not a regular file";
        info.unreadable = true;
        return info;
    }
    errno = 0;
    ReaderHandle reader(TuneOpen(path, "rb"));
    if (!reader) {
        info.problem = "cannot be read: " + platform::errorText(errno != 0 ? errno : ENOENT);
        info.unreadable = true;
        return info;
    }
    std::vector<unsigned char> head(kFirstRead);
    head.resize(ReadUpTo(reader.get(), head.data(), head.size()));
    std::size_t wanted = kFirstRead;
    if (head.size() == kFirstRead) {
        wanted = std::max(wanted, VgmHeadWanted(head.data(), head.size()));
        head.resize(wanted);
        head.resize(kFirstRead +
                    ReadUpTo(reader.get(), head.data() + kFirstRead, wanted - kFirstRead));
    }
    // A head shorter than asked for is the whole tune; a plain file's size is its own, a .vgz
    // one's is known only by inflating it all.
    std::uint64_t size = head.size() < wanted ? head.size() : kVgmSizeUnknown;
    if (size == kVgmSizeUnknown && statted && !IsGzipFile(path)) {
        size = static_cast<std::uint64_t>(st.st_size);
    }
    const VgmHeader header = ReadVgmHeader(head.data(), head.size(), size);
    info.problem = header.problem;
    if (!header.sound) {
        const std::string& readError = TuneError(reader.get());
        if (head.size() < wanted && !readError.empty()) {
            // The reader's message starts with the path, which the caller shows already.
            const bool named = readError.compare(0, path.size() + 2, path + ": ") == 0;
            info.problem = "cannot be read: " + readError.substr(named ? path.size() + 2 : 0);
            info.unreadable = true;
        }
        return info;
    }
    info.headerRead = true;
    info.chips = header.chips;
    info.note = header.note;
    info.totalSamples = header.totalSamples;
    info.loopSamples = header.loopSamples;
    if (depth == TuneInfoDepth::HeaderAndTag) {
        info.tagsRead = true;
        if (!ReadPlainTags(path, header, info)) {
            ReadTags(reader.get(), head, header, info);
        }
    }
    return info;
}

}  // namespace marlquist
