// The -o command: builds a ROM from the list the command line assembled.
#include "BuildCommand.h"

#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <filesystem>
#include <string>

#include "BuildProgressBar.h"
#include "marlquist/platform/FileSystem.h"
#include "marlquist/rom/BootLogo.h"
#include "marlquist/rom/RomBuilder.h"

namespace marlquist::cli {

namespace {

// The folder of the running executable with a trailing slash, "" when it cannot be read.
std::string ExecutableFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) {
        return {};
    }
    return (exe.parent_path() / "").string();
}

// The user's decimal separator, as the environment's locale has it.
std::string UserDecimalSeparator() {
    std::setlocale(LC_ALL, "");
    const std::lconv* conventions = std::localeconv();
    if (conventions == nullptr || conventions->decimal_point == nullptr ||
        conventions->decimal_point[0] == '\0') {
        return ".";
    }
    return conventions->decimal_point;
}

// False when the text could not be written (a closed pipe, a full disk behind a redirection).
bool PrintLine(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fputc('\n', stream);
    return std::fflush(stream) == 0 && !std::ferror(stream);
}

// True when path names the file that stream writes to (`-o /dev/stdout` with standard output
// redirected to a file): a status printed there would land inside the ROM.
bool IsFileOf(std::FILE* stream, const std::string& path) {
    struct stat streamFile {};
    const auto file = platform::fileIdOf(path);
    return file && ::fstat(::fileno(stream), &streamFile) == 0 &&
           *file == platform::FileId{streamFile.st_dev, streamFile.st_ino};
}

}  // namespace

bool RunBuild(const TuneList& list, const BuildRequest& request, std::FILE* out, std::FILE* err) {
    const bool playerGiven = !request.playerPath.empty();
    const std::string playerPath =
        playerGiven ? request.playerPath : PlayerPathFor(ExecutableFolder());
    if (!PlayerExists(playerPath)) {
        PrintLine(err, playerGiven ? playerPath + " was not found, ROM creation aborted."
                                   : std::string(kPlayerMissingText));
        return false;
    }
    if (CountTunes(list) == 0) {
        PrintLine(err, kEmptyListText);
        return false;
    }
    if (IsPlayerImage(request.outputPath, playerPath)) {
        PrintLine(err, kIsPlayerText);
        return false;
    }
    BuildSettings settings;
    if (!request.bootLogoPath.empty()) {
        ErrorState logoErrors;
        if (!ReadBootLogo(request.bootLogoPath, settings.bootLogo, logoErrors)) {
            PrintLine(err, logoErrors.message() + ", ROM creation aborted.");
            return false;
        }
    }
    // Asked before the build: the new ROM replaces the file, and with it the identity.
    std::FILE* statusStream = IsFileOf(out, request.outputPath) ? err : out;

    settings.decimalSeparator = UserDecimalSeparator();
    BuildProgressBar progress(err);
    const BuildResult result = BuildRom(list, playerPath, request.outputPath, progress, settings);
    progress.finish();
    if (!result.ok) {
        PrintLine(err, result.error);
        return false;
    }
    // A status that cannot be shown must not pass for a success either.
    if (!PrintLine(statusStream,
                   RomCreatedText(request.outputPath, result.romSize, settings.decimalSeparator))) {
        const int error = errno;
        PrintLine(err, (statusStream == out ? "standard output: " : "standard error: ") +
                           platform::errorText(error));
        return false;
    }
    for (const UnreadTune& tune : result.unreadTunes) {
        PrintLine(err, UnreadTuneText(tune));
    }
    return result.unreadTunes.empty();
}

}  // namespace marlquist::cli
