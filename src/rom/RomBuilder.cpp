// Create ROM without its dialogs: the player image, then a GBFS archive of the list's tunes.
#include "marlquist/rom/RomBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>

#include "ArchivePlan.h"
#include "UniqueFd.h"
#include "marlquist/platform/FileSystem.h"
#include "marlquist/rom/BootLogo.h"
#include "marlquist/rom/ErrorState.h"
#include "marlquist/rom/GbfsWriter.h"
#include "marlquist/rom/Output.h"
#include "marlquist/rom/RomTitle.h"
#include "marlquist/rom/TuneReader.h"

namespace marlquist {

std::uint32_t CountTunes(const TuneList& list) {
    std::uint32_t count = 0;
    for (const Node* node = list.root(0); node != nullptr; node = TuneList::nextInOrder(node)) {
        if (node->isTune()) {
            ++count;
        }
    }
    return count;
}

namespace {

int ClampToInt(std::uint64_t value) {
    return value > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

// The refusals that come before anything is written. False, with the refusal recorded, when
// the build may not go ahead.
bool MayBuild(const ArchivePlan& plan, const std::string& outputPath, const BuildSettings& settings,
              ErrorState& errors) {
    if (plan.tuneCount == 0) {
        return errors.fail(kEmptyListText);
    }
    if (plan.tuneCount > settings.maxTunes) {
        return errors.fail("The list holds " + std::to_string(plan.tuneCount) +
                           " tunes, but a ROM can hold " + std::to_string(settings.maxTunes) +
                           " at most. Remove some tunes.");
    }
    if (plan.archiveBytesAtLeast > settings.maxArchiveBytes) {
        return errors.fail("The tunes need at least " + std::to_string(plan.archiveBytesAtLeast) +
                           " bytes of archive, but a ROM's archive can hold " +
                           std::to_string(settings.maxArchiveBytes) +
                           " bytes at most. Remove some tunes.");
    }
    if (plan.tuneThatIsOutput != nullptr) {
        return errors.fail(outputPath + " is the tune file " + *plan.tuneThatIsOutput +
                           " of the list, saving the ROM over it would destroy it. Choose "
                           "another name.");
    }
    return true;
}

// Copies the player image to the output, with bootLogo (when not empty) and the title put into
// its header.
bool CopyPlayer(const std::string& playerPath, Output& output, std::uint8_t* buffer,
                const std::vector<std::uint8_t>& bootLogo, const std::string& title,
                ErrorState& errors) {
    bool atStart = true;
    const UniqueFd player(::open(playerPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!player.valid()) {
        return errors.failErrno(playerPath, "cannot open", errno);
    }
    for (;;) {
        const ssize_t count = ::read(player.get(), buffer, kCopyBufferSize);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return errors.failErrno(playerPath, "cannot read", errno);
        }
        if (count == 0) {
            return true;
        }
        if (atStart && !bootLogo.empty()) {
            // A regular file's first read gives the whole header unless the file is shorter.
            if (static_cast<std::size_t>(count) < kGbaHeaderSize) {
                return errors.fail(playerPath + ": too short for a GBA header, the boot logo " +
                                   "cannot be put in");
            }
            PutBootLogo(buffer, bootLogo);
        }
        // Only a real GBA header gets a title: any other image is copied as it is.
        if (atStart && static_cast<std::size_t>(count) >= kGbaHeaderSize &&
            buffer[kFixedByteOffset] == kFixedByteValue) {
            PutRomTitle(buffer, title);
        }
        atStart = false;
        if (!output.write(buffer, static_cast<std::size_t>(count))) {
            return false;
        }
    }
}

// Why a tune file is not there to be read: "<path>: <reason>", or "" when it is.
std::string WhyNotATuneFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return path + ": " + platform::errorText(errno);
    }
    // The same rule as the list's: only a regular file is a tune (a FIFO could block).
    return S_ISREG(st.st_mode) ? std::string() : path + ": not a regular file";
}

struct TuneReaderCloser {
    void operator()(TuneReader* reader) const { TuneClose(reader); }
};
using TuneReaderHandle = std::unique_ptr<TuneReader, TuneReaderCloser>;

// One build from the player copy to the finished archive. Every resource it takes lives in a
// member or a local with an owner, so an early return releases all of it; every failure is
// recorded in errors_.
class RomBuild {
  public:
    RomBuild(const TuneList& list, BuildProgress& progress, const BuildSettings& settings,
             std::uint64_t tuneCount, ErrorState& errors)
        : list_(list),
          progress_(progress),
          settings_(settings),
          tuneCount_(tuneCount),
          errors_(errors),
          output_(errors) {}

    bool run(const std::string& playerPath, const std::string& outputPath) {
        if (!output_.open(outputPath)) {
            return false;
        }
        buffer_ = std::make_unique<std::uint8_t[]>(kCopyBufferSize);
        if (!CopyPlayer(playerPath, output_, buffer_.get(), settings_.bootLogo,
                        RomTitleFor(outputPath), errors_)) {
            return false;
        }
        archiveStart_ = output_.position();
        GbfsWriter writer(output_);
        if (!writer.begin(static_cast<std::uint32_t>(tuneCount_))) {
            return false;
        }
        std::size_t index = 0;
        std::uint64_t entries = 0;
        for (const Node* node = list_.root(0); node != nullptr && entries < tuneCount_;
             node = TuneList::nextInOrder(node), ++index) {
            if (!node->isTune()) {
                continue;
            }
            if (!addEntry(writer, *node, index)) {
                return false;
            }
            ++entries;
        }
        buffer_.reset();
        if (!writer.finish()) {
            return false;
        }
        romSize_ = output_.size();
        return output_.commit();
    }

    std::uint64_t romSize() const { return romSize_; }
    std::vector<UnreadTune>& unreadTunes() { return unreadTunes_; }
    // True when the build ended because the ROM would pass settings.maxRomBytes.
    bool passedCartridge() const { return passedCartridge_; }

  private:
    bool addEntry(GbfsWriter& writer, const Node& node, std::size_t index) {
        if (!writer.beginEntry()) {
            return false;
        }
        const std::string& path = *node.data();
        std::uint64_t length = 0;
        std::string unread = WhyNotATuneFile(path);
        if (unread.empty()) {
            progress_.setStatusText("Adding " + node.caption() + "...");
            progress_.setProgressPosition(ClampToInt(index));
            progress_.pumpMessages();
            if (!copyTune(writer, path, length, unread)) {
                return false;
            }
        }
        if (!unread.empty()) {
            unreadTunes_.push_back({path, std::move(unread), length});
        }
        return writer.endEntry();
    }

    // Copies one tune's data into the current entry. A reader that fails part-way ends the
    // entry with the bytes it gave before, and says why in unread; false only when the build
    // must end.
    bool copyTune(GbfsWriter& writer, const std::string& path, std::uint64_t& length,
                  std::string& unread) {
        const TuneReaderHandle reader(TuneOpen(path, "rb"));
        if (!reader) {
            unread = path + ": " + platform::errorText(errno);
            return true;
        }
        for (;;) {
            const std::int32_t count =
                TuneRead(reader.get(), buffer_.get(), static_cast<std::uint32_t>(kCopyBufferSize));
            if (count <= 0) {
                break;
            }
            // The limits are enforced exactly here, where the inflated size is finally known.
            if (archiveStart_ +
                    GbfsWriter::PaddedLength(writer.length() + static_cast<std::uint64_t>(count)) >
                settings_.maxRomBytes) {
                passedCartridge_ = true;
                return errors_.fail(path + ": the ROM passes the cartridge's size");
            }
            if (GbfsWriter::PaddedLength(writer.length() + static_cast<std::uint64_t>(count)) >
                settings_.maxArchiveBytes) {
                return errors_.fail(path + ": with this tune the archive passes the " +
                                    std::to_string(settings_.maxArchiveBytes) +
                                    " bytes a ROM's archive can hold. Remove some tunes.");
            }
            if (!writer.appendData(buffer_.get(), static_cast<std::size_t>(count))) {
                return false;
            }
            length += static_cast<std::uint64_t>(count);
        }
        unread = TuneError(reader.get());
        return true;
    }

    const TuneList& list_;
    BuildProgress& progress_;
    const BuildSettings& settings_;
    const std::uint64_t tuneCount_;
    ErrorState& errors_;
    FileOutput output_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint64_t archiveStart_ = 0;
    std::uint64_t romSize_ = 0;
    bool passedCartridge_ = false;
    std::vector<UnreadTune> unreadTunes_;
};

std::uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// The refusal of a ROM that passes the cartridge, with its whole size measured.
std::string CartridgeRefusal(const TuneList& list, std::uint64_t playerBytes,
                             const BuildSettings& settings) {
    const RomMeasure measure =
        MeasureRom(list, playerBytes, settings.maxRomBytes,
                   std::max(settings.maxRomBytes, playerBytes + settings.maxArchiveBytes));
    return TooLargeForCartridgeText(measure.romBytes, measure.atLeast, settings.maxRomBytes,
                                    measure.firstTuneOver ? *measure.firstTuneOver : "");
}

}  // namespace

BuildResult BuildRom(const TuneList& list, const std::string& playerPath,
                     const std::string& outputPath, BuildProgress& progress,
                     const BuildSettings& settings) {
    BuildResult result;
    ErrorState errors;
    if (IsPlayerImage(outputPath, playerPath)) {
        errors.fail(kIsPlayerText);
        result.error = errors.message();
        return result;
    }
    const ArchivePlan plan = PlanArchive(list, outputPath);
    if (!MayBuild(plan, outputPath, settings, errors)) {
        result.error = errors.message();
        return result;
    }
    const std::uint64_t playerBytes = FileSize(playerPath);
    if (playerBytes + plan.archiveBytesAtLeast > settings.maxRomBytes) {
        result.tooLargeForCartridge = true;
        result.error = CartridgeRefusal(list, playerBytes, settings);
        return result;
    }

    progress.setStatusText("Creating ROM...");
    progress.setProgressMax(ClampToInt(list.count() - 1));
    progress.pumpMessages();

    bool built = false;
    {
        RomBuild build(list, progress, settings, plan.tuneCount, errors);
        built = build.run(playerPath, outputPath);
        if (!built) {
            result.tooLargeForCartridge = build.passedCartridge();
            result.error = errors.message();
        } else {
            result.romSize = build.romSize();
            result.unreadTunes = std::move(build.unreadTunes());
        }
    }
    // Measured once the build has let go of its output and buffer.
    if (result.tooLargeForCartridge) {
        result.error = CartridgeRefusal(list, playerBytes, settings);
    }
    if (!built) {
        return result;
    }
    result.ok = true;
    progress.setStatusText(RomCreatedText(outputPath, result.romSize, settings.decimalSeparator));
    progress.setProgressPosition(0);
    progress.pumpMessages();
    return result;
}

}  // namespace marlquist
