// marlquist-cli: builds the tune list from paths, as drops on the window do, and prints it.
#include <clocale>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "AddCommand.h"
#include "BuildCommand.h"
#include "CommandLine.h"
#include "InfoCommand.h"
#include "ListCommand.h"
#include "SavePlaylistsCommand.h"
#include "marlquist/rom/ErrorState.h"
#include "marlquist/rom/TemporaryFiles.h"
#include "marlquist/tunelist/Operations.h"

namespace {

int Exit(marlquist::cli::ExitCode code) {
    return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace marlquist;
    using cli::ExitCode;
    // The root sort follows the user's locale, as in the window.
    std::setlocale(LC_ALL, "");
    // Ctrl+C, a closed terminal or a kill during -o leave no temporary ROM behind.
    RemoveTemporaryFilesOnSignals();

    cli::Options options;
    ErrorState usageErrors;
    if (!cli::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), options,
                               usageErrors)) {
        std::cerr << "marlquist-cli: " << usageErrors.message() << "\n\n" << cli::UsageText();
        return Exit(ExitCode::Usage);
    }
    if (options.version) {
        std::cout << "marlquist-cli " MARLQUIST_VERSION "\n";
        return Exit(ExitCode::Ok);
    }
    if (options.help) {
        std::cout << cli::UsageText();
        return Exit(ExitCode::Ok);
    }

    try {
        TuneList list;
        TunePaths paths;
        const cli::AddOutcome added = cli::AddPaths(list, paths, options.paths, std::cerr);
        if (options.sortRoot) {
            SortRoot(list);
        }
        if (options.list) {
            cli::PrintList(list, std::cout);
        }
        if (options.info) {
            cli::PrintInfo(list, std::cout);
        }
        if (added.stopped) {
            return Exit(ExitCode::Failed);
        }
        // Saved from the list as it stands; the ROM is built whether or not that worked. A PATH
        // that is not there fails the command, but only after the others were added, the
        // playlists saved and the ROM built from them.
        bool ok = added.missingPaths == 0;
        if (!options.playlistsPath.empty()) {
            ok = cli::SavePlaylistsTo(list, options.playlistsPath, std::cout, std::cerr) && ok;
        }
        if (!options.outputPath.empty()) {
            std::cout.flush();
            ok = cli::RunBuild(list, {options.outputPath, options.playerPath, options.bootLogoPath},
                               stdout, stderr) &&
                 ok;
        }
        return Exit(ok ? ExitCode::Ok : ExitCode::Failed);
    } catch (const std::exception& failure) {
        // The last guard: whatever escapes (memory that cannot be had) still ends with a
        // message and the failure code rather than an abort.
        std::cerr << "marlquist-cli: " << failure.what() << '\n';
        return Exit(ExitCode::Failed);
    }
}
