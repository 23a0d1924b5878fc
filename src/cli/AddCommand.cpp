#include "AddCommand.h"

#include <sys/stat.h>

#include <cerrno>

#include "ListCommand.h"
#include "marlquist/platform/FileSystem.h"
#include "marlquist/tunelist/AddPath.h"

namespace marlquist::cli {

namespace {

// Why arg, which the list took for nothing, is not there: the system's reason, or that it is
// neither a file nor a folder (a device, a pipe).
std::string WhyMissing(const std::string& fullPath) {
    struct stat st {};
    if (::stat(fullPath.c_str(), &st) != 0) {
        return platform::errorText(errno);
    }
    return "not a file or folder";
}

std::string Plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

}  // namespace

AddOutcome AddPaths(TuneList& list, TunePaths& paths, const std::vector<std::string>& args,
                    std::ostream& errors) {
    AddOutcome outcome;
    std::string arg;  // the PATH being added, as the user wrote it
    const AddPathSkipped report = [&](const AddPathSkip& skip) {
        switch (skip.kind) {
            case AddPathSkip::Kind::PathMissing:
                ++outcome.missingPaths;
                errors << EscapedForListing(arg) << ": " << WhyMissing(skip.path)
                       << " (not added)\n";
                break;
            case AddPathSkip::Kind::LineNamesNoFile:
                ++outcome.lineNamesNoFile;
                errors << EscapedForListing(skip.path)
                       << ": line names no file, skipped: " << EscapedForListing(skip.line) << '\n';
                break;
            case AddPathSkip::Kind::LineIsUrl:
                ++outcome.urlLines;
                errors << EscapedForListing(skip.path)
                       << ": URL line, skipped: " << EscapedForListing(skip.line) << '\n';
                break;
        }
    };
    for (const std::string& given : args) {
        arg = given;
        try {
            // The window gets full paths from its dialog and from drops; so do we.
            AddPath(list, paths, nullptr, platform::fullPath(given), report);
        } catch (const AddPathError& error) {
            // The tune list reports a playlist it cannot read by an exception; here it becomes
            // the command's failure.
            errors << error.what() << '\n';
            outcome.stopped = true;
            break;
        }
    }
    if (const std::size_t lines = outcome.lineNamesNoFile + outcome.urlLines; lines > 0) {
        errors << Plural(lines, "playlist line", "playlist lines") << " skipped ("
               << Plural(outcome.lineNamesNoFile, "naming no file", "naming no file") << ", "
               << Plural(outcome.urlLines, "URL", "URLs") << ")\n";
    }
    errors.flush();
    return outcome;
}

}  // namespace marlquist::cli
