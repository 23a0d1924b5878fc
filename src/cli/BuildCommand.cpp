// The -o command: builds a ROM from the list the command line assembled.
#include "BuildCommand.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstring>
#include <string>

#include "BuildProgressBar.h"
#include "marlquist/rom/RomBuilder.h"

namespace marlquist::cli {

std::string ExecutableFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return {};
    }
    const std::string exe(path, static_cast<std::size_t>(length));
    const auto slash = exe.find_last_of('/');
    return slash == std::string::npos ? std::string{} : exe.substr(0, slash + 1);
}

namespace {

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

}  // namespace

int RunBuild(const TuneList& list, const BuildRequest& request, std::FILE* out, std::FILE* err) {
    const bool playerGiven = !request.playerPath.empty();
    const std::string playerPath =
        playerGiven ? request.playerPath : PlayerPathIn(ExecutableFolder());
    if (!PlayerExists(playerPath)) {
        PrintLine(err, playerGiven ? playerPath + " was not found, ROM creation aborted."
                                   : std::string(kPlayerMissingText));
        return 1;
    }
    if (CountTunes(list) == 0) {
        PrintLine(err, "There are no tunes in the list, ROM creation aborted.");
        return 1;
    }
    if (IsPlayerImage(request.outputPath, playerPath)) {
        PrintLine(err, kIsPlayerText);
        return 1;
    }

    BuildSettings settings;
    settings.decimalSeparator = UserDecimalSeparator();
    BuildProgressBar progress(err);
    const BuildResult result = BuildRom(list, playerPath, request.outputPath, progress, settings);
    progress.finish();
    if (!result.ok) {
        PrintLine(err, result.error);
        return 1;
    }
    if (result.tooLargeForCartridge) {
        PrintLine(err, TooLargeForCartridgeText(result.romSize));
    }
    // A status that cannot be shown must not pass for a success either.
    if (!PrintLine(out,
                   RomCreatedText(request.outputPath, result.romSize, settings.decimalSeparator))) {
        PrintLine(err, std::string("standard output: ") + std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace marlquist::cli
