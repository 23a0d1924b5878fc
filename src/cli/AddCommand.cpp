#include "AddCommand.h"

#include "CommandLine.h"
#include "marlquist/platform/FileSystem.h"
#include "marlquist/tunelist/AddPath.h"

namespace marlquist::cli {

int AddPaths(TuneList& list, TunePaths& paths, const std::vector<std::string>& args,
             std::ostream& errors) {
    for (const std::string& arg : args) {
        try {
            // The window gets full paths from its dialog and from drops; so do we.
            AddPath(list, paths, nullptr, platform::fullPath(arg));
        } catch (const AddPathError& error) {
            errors << error.what() << '\n';
            return kExitFailed;
        }
    }
    return kExitOk;
}

}  // namespace marlquist::cli
