#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace marlquist::platform {

// What a path names, links followed. Only regular files count as files: a device, a pipe or a
// socket could block or never end when read, so it is treated like nothing at all.
enum class PathKind { Missing, File, Folder };

PathKind kindOf(const std::string& path);
inline bool fileExists(const std::string& path) {
    return kindOf(path) == PathKind::File;
}
inline bool folderExists(const std::string& path) {
    return kindOf(path) == PathKind::Folder;
}

// Identity of a file or folder (links followed), for telling whether a walk has come back to
// where it already is.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};
std::optional<FileId> fileIdOf(const std::string& path);

// The names of a folder's entries, without folder and without "." and "..", hidden ones
// included, sorted with letter case ignored (ties by byte order) because the file system gives
// them in no fixed order. nullopt when the folder cannot be opened; an error while reading
// keeps the names read so far.
std::optional<std::vector<std::string>> listFolder(const std::string& path);

// The longest path the system accepts, terminating NUL not counted.
std::size_t maxPathLength();

// The process's current folder, "" when it cannot be read.
std::string currentFolder();

// The absolute form of path: relative paths are taken against base (the current folder when
// base is empty), "." and ".." components and repeated slashes are resolved by the text alone,
// the way a full path name is made, without looking at the disk.
std::string fullPath(const std::string& path, const std::string& base = {});

// Reads the whole of a regular file into out. Returns 0, or the errno value that explains the
// failure (a folder gives EISDIR, anything else that is no regular file EINVAL).
int readWholeFile(const std::string& path, std::string& out);

// The system's text for an errno value.
std::string errorText(int error);

}  // namespace marlquist::platform
