// The checks a front end makes around the player image before a build starts.
#include <filesystem>
#include <string>

#include "marlquist/platform/FileSystem.h"
#include "marlquist/rom/RomBuilder.h"

namespace marlquist {

std::string PlayerPathIn(const std::string& folder) {
    if (folder.empty() || folder.back() == '/') {
        return folder + kPlayerFileName;
    }
    return folder + '/' + kPlayerFileName;
}

std::string PlayerPathFor(const std::string& executableFolder) {
    const std::string beside = PlayerPathIn(executableFolder);
    // No folder known: nothing to be relative to but the working folder, as before.
    if (executableFolder.empty() || PlayerExists(beside)) {
        return beside;
    }
    // The executable's own path is canonical (/proc/self/exe), so "bin/.." leads where it says.
    const std::string installed =
        (std::filesystem::path(executableFolder) / kInstalledPlayerFolder / kPlayerFileName)
            .lexically_normal()
            .string();
    return PlayerExists(installed) ? installed : beside;
}

bool PlayerExists(const std::string& playerPath) {
    return platform::fileExists(playerPath);
}

namespace {

// The absolute spelling with "." and ".." resolved and links followed as far as they exist.
std::filesystem::path CleanSpelling(const std::string& path) {
    std::error_code ec;
    std::filesystem::path clean = std::filesystem::weakly_canonical(path, ec);
    if (ec) {
        clean = std::filesystem::absolute(path, ec).lexically_normal();
    }
    return clean;
}

}  // namespace

bool IsPlayerImage(const std::string& outputPath, const std::string& playerPath) {
    // Spellings say little on Linux: links, "..", and on some file systems letter case lead
    // different names to one file. The file itself decides.
    auto output = platform::fileIdOf(outputPath);
    auto player = platform::fileIdOf(playerPath);
    if (output && player) {
        return *output == *player;
    }
    if (output || player) {
        return false;
    }
    return CleanSpelling(outputPath) == CleanSpelling(playerPath);
}

}  // namespace marlquist
