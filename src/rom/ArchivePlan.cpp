// Looks at the tune files before a build, so that limits are refused before anything is
// written.
#include "ArchivePlan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "UniqueFd.h"
#include "marlquist/platform/FileSystem.h"

namespace marlquist {

namespace {

// Deflate expands its input at most about 1032 times.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// The number of bytes the tune reader will deliver for an existing file, as far as one can
// tell without inflating it.
std::uint64_t EstimatedDataSize(const std::string& path, const struct stat& st) {
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    unsigned char magic[2] = {};
    if (!file.valid() || fileSize < 18 || ::pread(file.get(), magic, 2, 0) != 2 ||
        magic[0] != 0x1F || magic[1] != 0x8B) {
        return fileSize;
    }
    unsigned char trailer[4] = {};
    if (::pread(file.get(), trailer, 4, static_cast<off_t>(fileSize - 4)) != 4) {
        return fileSize;
    }
    const std::uint64_t isize = std::uint64_t{trailer[0]} | std::uint64_t{trailer[1]} << 8 |
                                std::uint64_t{trailer[2]} << 16 | std::uint64_t{trailer[3]} << 24;
    return std::min(isize, fileSize * kMaxInflateRatio);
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
        // The same test as the build's: only a regular file is read.
        struct stat st {};
        if (!platform::fileExists(*path) || ::stat(path->c_str(), &st) != 0) {
            continue;
        }
        if (output && *output == platform::FileId{st.st_dev, st.st_ino} && !plan.tuneThatIsOutput) {
            plan.tuneThatIsOutput = path;
        }
        data += PaddedTo16(EstimatedDataSize(*path, st));
    }
    plan.archiveBytesEstimate = 32 + 32 * plan.tuneCount + data;
    return plan;
}

}  // namespace marlquist
