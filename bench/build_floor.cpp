// The floor for the ROM build benchmark: the same bytes moved with nothing else around them.
// Copies the player image, then inflates every tune with zlib's gzip reader straight into one
// output file through a 1 MiB buffer. No archive header, no directory, no padding.
//
//   build_floor OUT PLAYER TUNE...
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr unsigned kBufferSize = 1048576;

bool WriteAll(int fd, const unsigned char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n <= 0) {
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: build_floor OUT PLAYER TUNE...\n");
        return 2;
    }
    const int out = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        std::perror(argv[1]);
        return 1;
    }
    auto buffer = std::make_unique<unsigned char[]>(kBufferSize);
    const int player = ::open(argv[2], O_RDONLY | O_CLOEXEC);
    if (player < 0) {
        std::perror(argv[2]);
        return 1;
    }
    for (ssize_t n; (n = ::read(player, buffer.get(), kBufferSize)) > 0;) {
        if (!WriteAll(out, buffer.get(), static_cast<std::size_t>(n))) {
            std::perror(argv[1]);
            return 1;
        }
    }
    ::close(player);
    for (int i = 3; i < argc; ++i) {
        gzFile tune = gzopen(argv[i], "rb");
        if (tune == nullptr) {
            std::perror(argv[i]);
            return 1;
        }
        for (int n; (n = gzread(tune, buffer.get(), kBufferSize)) > 0;) {
            if (!WriteAll(out, buffer.get(), static_cast<std::size_t>(n))) {
                std::perror(argv[1]);
                return 1;
            }
        }
        gzclose(tune);
    }
    return ::close(out) == 0 ? 0 : 1;
}
