// Looks at the tune files before a build, so that a build that cannot fit is refused before
// anything is written, and measures a ROM that does not fit so that the refusal can say by how
// much.
#include "ArchivePlan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "GzipMagic.h"
#include "UniqueFd.h"
#include "marlquist/platform/FileSystem.h"
#include "marlquist/rom/GbfsWriter.h"
#include "marlquist/rom/RomBuilder.h"
#include "marlquist/rom/TuneReader.h"

namespace marlquist {

namespace {

// True when the file at path starts with the gzip magic; false for a plain file and for one
// that cannot be opened or read (the reader delivers nothing of those).
bool IsGzipFile(const std::string& path, bool& readable) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    unsigned char magic[2] = {};
    const ssize_t got = file.valid() ? ::pread(file.get(), magic, 2, 0) : -1;
    readable = got >= 0;
    return readable && StartsWithGzipMagic(magic, static_cast<std::size_t>(got));
}

// The bytes the tune reader is certain to deliver for an existing file: all of a plain file,
// none of a gzip file or of a file that cannot be opened.
std::uint64_t CertainDataSize(const std::string& path, const struct stat& st) {
    bool readable = false;
    if (IsGzipFile(path, readable) || !readable) {
        return 0;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

// The same test as the build's: only a regular file is read.
bool IsTuneFile(const std::string& path, struct stat& st) {
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The bytes the reader delivers for a gzip file, counted up to `budget` and no further.
std::uint64_t InflatedSize(const std::string& path, std::uint64_t budget, std::uint8_t* buffer) {
    TuneReader* reader = TuneOpen(path, "rb");
    std::uint64_t total = 0;
    for (std::int32_t count = 0;
         total <= budget && (count = TuneRead(reader, buffer, kCopyBufferSize)) > 0;) {
        total += static_cast<std::uint64_t>(count);
    }
    TuneClose(reader);
    return total;
}

}  // namespace

ArchivePlan PlanArchive(const TuneList& list, const std::string& outputPath) {
    ArchivePlan plan;
    const std::optional<platform::FileId> output = platform::fileIdOf(outputPath);
    std::uint64_t data = 0;
    for (const Node* node = list.root(0); node != nullptr; node = TuneList::nextInOrder(node)) {
        const std::string* path = node->data();
        if (path == nullptr) {
            continue;
        }
        ++plan.tuneCount;
        struct stat st {};
        if (!IsTuneFile(*path, st)) {
            continue;
        }
        if (output && *output == platform::FileId{st.st_dev, st.st_ino} && !plan.tuneThatIsOutput) {
            plan.tuneThatIsOutput = path;
        }
        data += GbfsWriter::PaddedLength(CertainDataSize(*path, st));
    }
    plan.archiveBytesAtLeast = GbfsWriter::FirstDataOffset(plan.tuneCount) + data;
    return plan;
}

RomMeasure MeasureRom(const TuneList& list, std::uint64_t playerBytes, std::uint64_t limit,
                      std::uint64_t cap) {
    RomMeasure measure;
    const auto buffer = std::make_unique<std::uint8_t[]>(kCopyBufferSize);
    std::uint64_t rom = playerBytes + GbfsWriter::FirstDataOffset(CountTunes(list));
    for (const Node* node = list.root(0); node != nullptr && rom <= cap;
         node = TuneList::nextInOrder(node)) {
        const std::string* path = node->data();
        struct stat st {};
        if (path == nullptr || !IsTuneFile(*path, st)) {
            continue;
        }
        bool readable = false;
        const std::uint64_t data = IsGzipFile(*path, readable)
                                       ? InflatedSize(*path, cap - rom, buffer.get())
                                       : (readable ? static_cast<std::uint64_t>(st.st_size) : 0);
        const bool wasWithin = rom <= limit;
        rom += GbfsWriter::PaddedLength(data);
        if (wasWithin && rom > limit) {
            measure.firstTuneOver = path;
        }
    }
    measure.atLeast = rom > cap;
    measure.romBytes = rom;
    return measure;
}

}  // namespace marlquist
