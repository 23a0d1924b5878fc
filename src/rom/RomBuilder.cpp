// Create ROM without its dialogs: the player image, then a GBFS archive of the list's tunes.
#include "marlquist/rom/RomBuilder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>

#include "ArchivePlan.h"
#include "UniqueFd.h"
#include "marlquist/platform/FileSystem.h"
#include "marlquist/rom/GbfsWriter.h"
#include "marlquist/rom/Output.h"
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

BuildResult Failure(std::string error) {
    BuildResult result;
    result.error = std::move(error);
    return result;
}

// The refusals that come before anything is written; empty when the build may go ahead.
std::string Refusal(const ArchivePlan& plan, const std::string& outputPath,
                    const BuildSettings& settings) {
    if (plan.tuneCount == 0) {
        return "There are no tunes in the list, ROM creation aborted.";
    }
    if (plan.tuneCount > settings.maxTunes) {
        return "The list holds " + std::to_string(plan.tuneCount) + " tunes, but a ROM can hold " +
               std::to_string(settings.maxTunes) + " at most. Remove some tunes.";
    }
    if (plan.archiveBytesEstimate > settings.maxArchiveBytes) {
        return "The tunes need at least " + std::to_string(plan.archiveBytesEstimate) +
               " bytes of archive, but a ROM's archive can hold " +
               std::to_string(settings.maxArchiveBytes) + " bytes at most. Remove some tunes.";
    }
    if (plan.tuneThatIsOutput != nullptr) {
        return outputPath + " is the tune file " + *plan.tuneThatIsOutput +
               " of the list, saving the ROM over it would destroy it. Choose another name.";
    }
    return {};
}

// Copies the player image to the output; empty on success, else the error naming the file.
std::string CopyPlayer(const std::string& playerPath, Output& output, std::uint8_t* buffer) {
    UniqueFd player(::open(playerPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!player.valid()) {
        return playerPath + ": cannot open: " + platform::errorText(errno);
    }
    for (;;) {
        const ssize_t count = ::read(player.get(), buffer, kCopyBufferSize);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return playerPath + ": cannot read: " + platform::errorText(errno);
        }
        if (count == 0) {
            return {};
        }
        if (!output.write(buffer, static_cast<std::size_t>(count))) {
            return output.error();
        }
    }
}

struct TuneReaderCloser {
    void operator()(TuneReader* reader) const { TuneClose(reader); }
};
using TuneReaderHandle = std::unique_ptr<TuneReader, TuneReaderCloser>;

// One build from the player copy to the finished archive. Every resource it takes lives in a
// member or a local with an owner, so an early return releases all of it.
class RomBuild {
  public:
    RomBuild(const TuneList& list, const std::string& outputPath, BuildProgress& progress,
             const BuildSettings& settings, std::uint64_t tuneCount)
        : list_(list),
          outputPath_(outputPath),
          progress_(progress),
          settings_(settings),
          tuneCount_(tuneCount) {}

    // Empty on success, else the error that ended the build.
    std::string run(const std::string& playerPath) {
        std::string error;
        output_ = FileOutput::create(outputPath_, error);
        if (!output_) {
            return error;
        }
        buffer_ = std::make_unique<std::uint8_t[]>(kCopyBufferSize);
        if (error = CopyPlayer(playerPath, *output_, buffer_.get()); !error.empty()) {
            return error;
        }
        GbfsWriter writer(*output_);
        if (!writer.begin(static_cast<std::uint32_t>(tuneCount_))) {
            return output_->error();
        }
        archiveBytes_ = 32 + 32 * tuneCount_;
        std::size_t index = 0;
        std::uint64_t entries = 0;
        for (const Node* node = list_.root(0); node != nullptr && entries < tuneCount_;
             node = TuneList::nextInOrder(node), ++index) {
            if (!node->isTune()) {
                continue;
            }
            if (error = addEntry(writer, *node, index); !error.empty()) {
                return error;
            }
            ++entries;
        }
        buffer_.reset();
        if (!writer.finish()) {
            return output_->error();
        }
        romSize_ = output_->size();
        // Closing may be where a full disk or a network file system finally reports its error:
        // success is only said once the file is closed.
        if (!output_->close()) {
            return output_->error();
        }
        return {};
    }

    std::uint64_t romSize() const { return romSize_; }

  private:
    std::string addEntry(GbfsWriter& writer, const Node& node, std::size_t index) {
        if (!writer.beginEntry()) {
            return output_->error();
        }
        std::uint64_t length = 0;
        const std::string& path = *node.data();
        if (platform::fileExists(path)) {
            progress_.setStatusText("Adding " + node.caption() + "...");
            progress_.setProgressPosition(ClampToInt(index));
            progress_.pumpMessages();
            // A reader that fails part-way ends the entry with the bytes it gave before.
            TuneReaderHandle reader(TuneOpen(path, "rb"));
            for (;;) {
                const std::int32_t count = TuneRead(reader.get(), buffer_.get(),
                                                    static_cast<std::uint32_t>(kCopyBufferSize));
                if (count <= 0) {
                    break;
                }
                length += static_cast<std::uint64_t>(count);
                if (archiveBytes_ + PaddedTo16(length) > settings_.maxArchiveBytes) {
                    return path + ": with this tune the archive passes the " +
                           std::to_string(settings_.maxArchiveBytes) +
                           " bytes a ROM's archive can hold. Remove some tunes.";
                }
                if (!writer.appendData(buffer_.get(), static_cast<std::size_t>(count))) {
                    return output_->error();
                }
            }
        }
        if (!writer.endEntry()) {
            return output_->error();
        }
        archiveBytes_ += PaddedTo16(length);
        return {};
    }

    const TuneList& list_;
    const std::string& outputPath_;
    BuildProgress& progress_;
    const BuildSettings& settings_;
    const std::uint64_t tuneCount_;
    std::unique_ptr<FileOutput> output_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint64_t archiveBytes_ = 0;
    std::uint64_t romSize_ = 0;
};

}  // namespace

BuildResult BuildRom(const TuneList& list, const std::string& playerPath,
                     const std::string& outputPath, BuildProgress& progress,
                     const BuildSettings& settings) {
    if (IsPlayerImage(outputPath, playerPath)) {
        return Failure(kIsPlayerText);
    }
    const ArchivePlan plan = PlanArchive(list, outputPath);
    if (std::string refusal = Refusal(plan, outputPath, settings); !refusal.empty()) {
        return Failure(std::move(refusal));
    }

    progress.setStatusText("Creating ROM...");
    progress.setProgressMax(ClampToInt(list.count() - 1));
    progress.pumpMessages();

    RomBuild build(list, outputPath, progress, settings, plan.tuneCount);
    if (std::string error = build.run(playerPath); !error.empty()) {
        return Failure(std::move(error));
    }

    BuildResult result;
    result.ok = true;
    result.romSize = build.romSize();
    result.tooLargeForCartridge = result.romSize > kCartridgeBytes;
    progress.setStatusText(RomCreatedText(outputPath, result.romSize, settings.decimalSeparator));
    progress.setProgressPosition(0);
    progress.pumpMessages();
    return result;
}

}  // namespace marlquist
