#include "CommandLine.h"

namespace marlquist::cli {

std::string UsageText() {
    return "Usage: marlquist-cli [--sort-root] [--list] PATH...\n"
           "\n"
           "Adds each PATH to the tune list in order, as a drop on the Marlquist window does:\n"
           "a .vgm or .vgz tune, a .m3u playlist (a branch holding its tunes), or a folder\n"
           "(searched recursively).\n"
           "\n"
           "Options:\n"
           "  --sort-root  sort the root level of the list by caption after adding\n"
           "  --list       print the list in node order, one node a line: two spaces per\n"
           "               level, then \"P caption\" for a playlist, or \"T caption\", a TAB\n"
           "               and the tune's full path for a tune\n"
           "  --help       print this text and exit\n"
           "  --           end of options: every argument after it is a PATH\n"
           "\n"
           "Exit status: 0 when every PATH was handled, 1 when a playlist could not be read\n"
           "(the remaining PATHs are not added, the list is still printed), 2 for a wrong\n"
           "command line.\n";
}

std::optional<Options> ParseCommandLine(const std::vector<std::string>& args, std::string& error) {
    Options options;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (optionsEnded || arg.size() < 2 || arg.front() != '-') {
            options.paths.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--sort-root") {
            options.sortRoot = true;
        } else if (arg == "--list") {
            options.list = true;
        } else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
    }
    if (!options.help && options.paths.empty()) {
        error = "no PATH given";
        return std::nullopt;
    }
    return options;
}

}  // namespace marlquist::cli
