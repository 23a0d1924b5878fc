#include "marlquist/rom/Output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace marlquist {

namespace {

std::string describe(const std::string& path, int err) {
    return path + ": " + std::strerror(err);
}

}  // namespace

std::unique_ptr<FileOutput> FileOutput::create(const std::string& path, std::string& error) {
    error.clear();
    // A path with an embedded zero byte would silently name a different file.
    if (path.empty() || path.find('\0') != std::string::npos) {
        error = describe(path, ENOENT);
        return nullptr;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = describe(path, errno);
        return nullptr;
    }
    return std::unique_ptr<FileOutput>(new FileOutput(fd, path));
}

FileOutput::~FileOutput() {
    close();
}

bool FileOutput::fail(const char* what, int err) {
    if (error_.empty()) {
        error_ = path_ + ": " + what + ": " + std::strerror(err);
    }
    return false;
}

bool FileOutput::close() {
    if (fd_ < 0) {
        return !failed();
    }
    int fd = fd_;
    fd_ = -1;
    // close() is not retried on EINTR: on Linux the descriptor is gone either way, and a
    // retry could close a descriptor that another part of the process has just opened.
    if (::close(fd) != 0) {
        return fail("cannot close", errno);
    }
    return !failed();
}

bool FileOutput::write(const void* data, std::size_t length) {
    if (failed()) {
        return false;
    }
    if (fd_ < 0) {
        return fail("cannot write", EBADF);
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t left = length;
    while (left > 0) {
        ssize_t n = ::write(fd_, bytes, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail("cannot write", errno);
        }
        if (n == 0) {
            // A write that moves nothing would loop forever; the device has no room.
            return fail("cannot write", ENOSPC);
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
        return fail("cannot seek", EBADF);
    }
    if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return fail("cannot seek", EOVERFLOW);
    }
    off_t target = static_cast<off_t>(position);
    if (::lseek(fd_, target, SEEK_SET) != target) {
        return fail("cannot seek", errno != 0 ? errno : EIO);
    }
    position_ = position;
    return true;
}

bool MemoryOutput::write(const void* data, std::size_t length) {
    if (failed()) {
        return false;
    }
    // Like a full disk: what fits is written, then the write fails.
    std::uint64_t room = position_ < failAfter_ ? failAfter_ - position_ : 0;
    std::size_t fits = static_cast<std::size_t>(std::min<std::uint64_t>(room, length));
    if (fits > 0) {
        std::uint64_t end = position_ + fits;
        if (bytes_.size() < end) {
            bytes_.resize(static_cast<std::size_t>(end), 0);
        }
        std::memcpy(bytes_.data() + position_, data, fits);
        position_ = end;
    }
    if (fits < length) {
        error_ = std::string("memory output: ") + std::strerror(ENOSPC);
        return false;
    }
    return true;
}

bool MemoryOutput::seek(std::uint64_t position) {
    if (failed()) {
        return false;
    }
    position_ = position;
    return true;
}

}  // namespace marlquist
