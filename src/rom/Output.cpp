#include "marlquist/rom/Output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "marlquist/rom/TemporaryFiles.h"

namespace marlquist {

namespace {

// Attempts at a free temporary name before giving up; O_EXCL makes each attempt safe.
constexpr int kTemporaryNameAttempts = 100;

int OpenRetried(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Eight letters that differ from one attempt, process and moment to the next. They need not
// be secret: O_EXCL refuses any name that is already taken.
std::string RandomSuffix() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t x =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 32) ^
        (counter.fetch_add(1) * 0x9E3779B97F4A7C15u);
    // splitmix64's finaliser spreads every input bit over the suffix.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    x ^= x >> 31;
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 8; ++i) {
        suffix += kLetters[x % 36];
        x /= 36;
    }
    return suffix;
}

// Holds off SIGINT, SIGTERM and SIGHUP while a temporary name is made and registered, so that
// a signal finds the name either not yet made or registered for removal.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            sigaddset(&held, signal);
        }
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t previous_;
};

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

}  // namespace

FileOutput::~FileOutput() {
    closeFile();
    discardTemporary();
}

bool FileOutput::open(const std::string& path) {
    path_ = path;
    // A path with an embedded zero byte would silently name a different file.
    if (path.empty() || path.find('\0') != std::string::npos) {
        return errors_.failErrno(path, {}, ENOENT);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return openInPlace();
    }
    return openTemporary();
}

bool FileOutput::openInPlace() {
    fd_ = OpenRetried(path_, O_RDWR | O_CREAT | O_TRUNC);
    if (fd_ < 0) {
        return errors_.failErrno(path_, {}, errno);
    }
    return true;
}

bool FileOutput::openTemporary() {
    // Through a symbolic link the file it leads to is replaced, as writing in place would.
    target_ = path_;
    bool targetExists = false;
    if (char* real = ::realpath(path_.c_str(), nullptr); real != nullptr) {
        targetExists = true;
        target_ = real;
        std::free(real);
        // A file the user may not write stays protected, as it would be against writing in
        // place, even though its folder would let a new file take its name.
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
            return errors_.failErrno(path_, {}, errno);
        }
    }
    // In the target's folder, so that the rename stays on one file system.
    if (kind_ == TemporaryFileKind::UnnamedWhereSupported) {
        if (openUnnamed(FolderOf(target_))) {
            return true;
        }
        if (errno == EACCES && targetExists) {
            // A file the user may write in a folder where they may not create one: written
            // in place as before, without the whole-or-nothing replacement.
            return openInPlace();
        }
    }
    std::filesystem::path name = target_;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        // Hidden, so that a file browser does not offer it meanwhile.
        name.replace_filename(".marlquist-" + RandomSuffix() + ".tmp");
        const SignalsHeld held;
        // 0666 through open, so that the umask and a default ACL apply as to any new file.
        fd_ = OpenRetried(name, O_RDWR | O_CREAT | O_EXCL);
        if (fd_ >= 0) {
            temporary_ = name;
            registered_ = RegisterTemporaryFile(temporary_);
            return true;
        }
        if (errno == EACCES && targetExists) {
            // A file the user may write in a folder where they may not create one: written
            // in place as before, without the whole-or-nothing replacement.
            return openInPlace();
        }
        if (errno != EEXIST) {
            return errors_.failErrno(path_, {}, errno);
        }
    }
    return errors_.failErrno(path_, "cannot create a temporary file", EEXIST);
}

bool FileOutput::openUnnamed(const std::string& folder) {
    // 0666 here too: the umask and a default ACL apply as to a named file.
    fd_ = OpenRetried(folder, O_RDWR | O_TMPFILE);
    if (fd_ < 0) {
        return false;
    }
    // The file is named at the commit through /proc; without it, a named file from the start.
    if (::access(("/proc/self/fd/" + std::to_string(fd_)).c_str(), F_OK) != 0) {
        ::close(fd_);
        fd_ = -1;
        errno = EOPNOTSUPP;
        return false;
    }
    unnamed_ = true;
    return true;
}

bool FileOutput::nameUnnamed() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    std::filesystem::path name = target_;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        name.replace_filename(".marlquist-" + RandomSuffix() + ".tmp");
        const SignalsHeld held;
        // rename() cannot replace the target with a file that has no name, and linkat() cannot
        // replace an existing name: so a fresh name first, renamed over the target next.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            (errno != EEXIST && ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)) {
            unnamed_ = false;
            temporary_ = name;
            registered_ = RegisterTemporaryFile(temporary_);
            return true;
        }
        if (errno != EEXIST) {
            return errors_.failErrno(path_, "cannot name the new file", errno);
        }
    }
    return errors_.failErrno(path_, "cannot name the new file", EEXIST);
}

bool FileOutput::closeFile() {
    if (fd_ < 0) {
        return true;
    }
    const int fd = fd_;
    fd_ = -1;
    // close() is not retried on EINTR: on Linux the descriptor is gone either way, and a
    // retry could close a descriptor that another part of the process has just opened.
    if (::close(fd) != 0) {
        return errors_.failErrno(path_, "cannot close", errno);
    }
    return true;
}

void FileOutput::discardTemporary() {
    if (!temporary_.empty()) {
        // Removed before it is forgotten: a signal in between removes a name already gone.
        ::unlink(temporary_.c_str());
        ForgetTemporaryFile(registered_);
        registered_ = -1;
        temporary_.clear();
    }
}

bool FileOutput::commit() {
    if (failed()) {
        closeFile();
        discardTemporary();
        return false;
    }
    if (fd_ < 0 && temporary_.empty()) {
        return errors_.failErrno(path_, "cannot close", EBADF);
    }
    // An unnamed file is named while it is still open: its descriptor is all there is of it.
    if (unnamed_ && !nameUnnamed()) {
        closeFile();
        return false;
    }
    // No fsync: the guarantee is against failed and concurrent builds, not power loss, and a
    // ROM is made again from its tunes in seconds.
    if (!closeFile()) {
        discardTemporary();
        return false;
    }
    if (!temporary_.empty()) {
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
            const int error = errno;
            discardTemporary();
            return errors_.failErrno(path_, "cannot replace", error);
        }
        ForgetTemporaryFile(registered_);
        registered_ = -1;
        temporary_.clear();
    }
    return true;
}

bool FileOutput::write(const void* data, std::size_t length) {
    if (failed()) {
        return false;
    }
    if (fd_ < 0) {
        return errors_.failErrno(path_, "cannot write", EBADF);
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t left = length;
    while (left > 0) {
        const ssize_t n = ::write(fd_, bytes, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errors_.failErrno(path_, "cannot write", errno);
        }
        if (n == 0) {
            // A write that moves nothing would loop forever; the device has no room.
            return errors_.failErrno(path_, "cannot write", ENOSPC);
        }
        bytes += n;
        left -= static_cast<std::size_t>(n);
        position_ += static_cast<std::uint64_t>(n);
        size_ = std::max(size_, position_);
    }
    return true;
}

bool FileOutput::seek(std::uint64_t position) {
    if (failed()) {
        return false;
    }
    if (fd_ < 0) {
        return errors_.failErrno(path_, "cannot seek", EBADF);
    }
    if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return errors_.failErrno(path_, "cannot seek", EOVERFLOW);
    }
    const off_t target = static_cast<off_t>(position);
    if (::lseek(fd_, target, SEEK_SET) != target) {
        return errors_.failErrno(path_, "cannot seek", errno != 0 ? errno : EIO);
    }
    position_ = position;
    return true;
}

}  // namespace marlquist
