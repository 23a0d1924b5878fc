#include "CommandLine.h"

#include "marlquist/tunelist/PlaylistSaver.h"

namespace marlquist::cli {

std::string UsageText() {
    return "Usage: marlquist-cli [--sort-root] [--list] [--info] [--save-playlists ROOT.m3u]\n"
           "                    [-o OUT.gba [--player FILE] [--boot-logo FILE.gba]] PATH...\n"
           "\n"
           "Adds each PATH to the tune list in order, as a drop on the Marlquist window does:\n"
           "a .vgm or .vgz tune, a .m3u playlist (a branch holding its tunes), or a folder\n"
           "(searched recursively).\n"
           "\n"
           "Options:\n"
           "  --sort-root  sort the root level of the list by caption after adding\n"
           "  --list       print the list in node order, one node a line: two spaces per\n"
           "               level, then \"P caption\" for a playlist, or \"T caption\", a TAB\n"
           "               and the tune's full path for a tune; in captions and paths a\n"
           "               backslash shows as \\\\, a newline as \\n, a TAB as \\t and any\n"
           "               other control character as \\xNN\n"
           "  --info       print one line per tune in node order, the fields split by TABs:\n"
           "               the full path, the sound chips (\"SN76489 x2, YM2612\"), the\n"
           "               length and the loop's length in seconds, the GD3 title and game\n"
           "               (English, else Japanese), and \"playable\" or why the player\n"
           "               cannot play the tune; escaped as --list escapes\n"
           "  --save-playlists ROOT.m3u\n"
           "               save the list as playlists: ROOT.m3u lists the root level, each\n"
           "               playlist gets a file named after it in a numbered folder below\n"
           "               the hidden folder .ROOT.m3u.playlists beside it, the lines are\n"
           "               relative paths; adding ROOT.m3u to an empty list gives the list\n"
           "               back as one playlist. ROOT.m3u is replaced; the hidden folder\n"
           "               only when an earlier save wrote all it holds\n"
           "  -o OUT.gba   after that, build a ROM from the list into OUT.gba as Create ROM\n"
           "               does: the final status goes to standard output (to standard\n"
           "               error when OUT.gba is standard output itself), messages and\n"
           "               errors to standard error, a progress bar too on a terminal\n"
           "  --player FILE\n"
           "               the player image the ROM starts with (default: lutebox.gba\n"
           "               beside marlquist-cli, else in ../share/marlquist from there:\n"
           "               /usr/share/marlquist/lutebox.gba when installed in /usr/bin)\n"
           "  --boot-logo FILE.gba\n"
           "               put the boot logo of FILE.gba, a GBA ROM of your own, into the\n"
           "               ROM's header and fix its complement, so that the ROM boots on a\n"
           "               real GBA; FILE.gba must have a sound header (0x96 at 0xB2, the\n"
           "               right complement) and a logo that is not blank\n"
           "  --help       print this text and exit\n"
           "  --version    print the version and exit\n"
           "  --           end of options: every argument after it is a PATH\n"
           "\n"
           "A PATH that names nothing, a playlist line that names no file and a URL line are\n"
           "each named on standard error; the lines are then counted.\n"
           "\n"
           "Exit status: 0 when every PATH was handled (and the ROM built), 1 when a playlist\n"
           "could not be read (the remaining PATHs are not added, the list is still printed,\n"
           "no ROM is built, no playlists saved), a PATH names nothing (the others are still\n"
           "added, the playlists saved and the ROM built), the playlists were not saved or not\n"
           "all of the list could be kept in them (each thing left out is named on standard\n"
           "error), the ROM was not built (one over 32 MiB is refused), or it was built but\n"
           "some tunes could not be read whole (each is named on standard error), 2 for a\n"
           "wrong command line.\n";
}

bool ParseCommandLine(const std::vector<std::string>& args, Options& options, ErrorState& errors) {
    options = {};
    bool optionsEnded = false;
    std::string* pendingValue = nullptr;  // the option whose value the next argument is
    for (const std::string& arg : args) {
        if (pendingValue != nullptr) {
            if (arg.empty()) {
                return errors.fail("an empty file name");
            }
            *pendingValue = arg;
            pendingValue = nullptr;
        } else if (optionsEnded || arg.size() < 2 || arg.front() != '-') {
            options.paths.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--sort-root") {
            options.sortRoot = true;
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg == "--info") {
            options.info = true;
        } else if (arg == "-o") {
            pendingValue = &options.outputPath;
        } else if (arg == "--player") {
            pendingValue = &options.playerPath;
        } else if (arg == "--boot-logo") {
            pendingValue = &options.bootLogoPath;
        } else if (arg == "--save-playlists") {
            pendingValue = &options.playlistsPath;
        } else {
            return errors.fail("unknown option " + arg);
        }
    }
    if (pendingValue != nullptr) {
        const char* option = pendingValue == &options.outputPath      ? "-o"
                             : pendingValue == &options.playerPath    ? "--player"
                             : pendingValue == &options.playlistsPath ? "--save-playlists"
                                                                      : "--boot-logo";
        return errors.fail(std::string(option) + " needs a file name");
    }
    if (!options.playerPath.empty() && options.outputPath.empty()) {
        return errors.fail("--player goes with -o");
    }
    if (!options.bootLogoPath.empty() && options.outputPath.empty()) {
        return errors.fail("--boot-logo goes with -o");
    }
    if (!options.playlistsPath.empty() && !IsPlaylistName(options.playlistsPath)) {
        return errors.fail("--save-playlists needs a name ending in .m3u");
    }
    if (!options.help && !options.version && options.paths.empty()) {
        return errors.fail("no PATH given");
    }
    return true;
}

}  // namespace marlquist::cli
