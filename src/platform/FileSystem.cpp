#include "marlquist/platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "marlquist/platform/Text.h"

namespace marlquist::platform {

PathKind kindOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return PathKind::Missing;
    }
    if (S_ISDIR(info.st_mode)) {
        return PathKind::Folder;
    }
    return S_ISREG(info.st_mode) ? PathKind::File : PathKind::Missing;
}

std::optional<FileId> fileIdOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileId{info.st_dev, info.st_ino};
}

std::optional<std::vector<std::string>> listFolder(const std::string& path) {
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            break;  // the end, or an error: either way the names so far stand
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int caseless = compareCaseless(a, b);
        return caseless != 0 ? caseless < 0 : a < b;
    });
    return names;
}

std::size_t maxPathLength() {
    return PATH_MAX - 1;
}

std::string currentFolder() {
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(std::strlen(buffer.c_str()));
            return buffer;
        }
        if (errno != ERANGE || buffer.size() > (1u << 20)) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string fullPath(const std::string& path, const std::string& base) {
    std::string joined;
    if (!path.empty() && path.front() == '/') {
        joined = path;
    } else {
        joined = base.empty() ? currentFolder() : base;
        joined += '/';
        joined += path;
    }
    // Resolve the components by text, as a full path name is made: "." goes, ".." takes the
    // previous component away (never above the root), repeated slashes count once.
    std::string result;
    std::size_t pos = 0;
    while (pos <= joined.size()) {
        std::size_t end = joined.find('/', pos);
        if (end == std::string::npos) {
            end = joined.size();
        }
        const std::string_view part(joined.data() + pos, end - pos);
        if (part == "..") {
            const std::size_t slash = result.rfind('/');
            result.erase(slash == std::string::npos ? 0 : slash);
        } else if (!part.empty() && part != ".") {
            result += '/';
            result += part;
        }
        pos = end + 1;
    }
    return result.empty() ? std::string("/") : result;
}

int readWholeFile(const std::string& path, std::string& out) {
    out.clear();
    // Non-blocking, so that a pipe put in place of the file cannot stall us in open().
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    }
    if (info.st_size > 0) {
        out.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            out.clear();
            return error;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return 0;
}

std::string errorText(int error) {
    return std::generic_category().message(error);
}

}  // namespace marlquist::platform
