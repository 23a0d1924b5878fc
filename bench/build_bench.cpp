// Times `marlquist-cli -o` building a ROM of about 30 MiB from .vgz tunes against build_floor
// doing the same inflating and writing with nothing else, both in one run, rounds interleaved
// so that both see the same machine; then measures the peak resident size of marlquist-cli
// building from one tune of 200 MiB.
//
//   build_bench [--cli PATH] [--floor PATH] [--work DIR] [--rounds N]
//
// The corpus is made once in the work folder (default /tmp/marlquist-build-bench) and kept.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kTuneCount = 38;
constexpr std::uint64_t kBigTuneBytes = 200u * 1024 * 1024;
constexpr std::size_t kPlayerBytes = 96 * 1024 + 7;

// Register writes and waits in the way a chip tune logs them: a few channels of notes from a
// short melody with variations, envelope writes, and waits of a frame or less. Not random
// bytes, so that it compresses about as real .vgz files do.
class VgmLikeGenerator {
  public:
    explicit VgmLikeGenerator(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}

    // Appends commands until out holds at least `until` bytes.
    void fill(std::vector<std::uint8_t>& out, std::size_t until) {
        static const std::uint16_t kNotes[] = {0x269, 0x28E, 0x2B5, 0x2DE, 0x30A, 0x338,
                                               0x369, 0x39D, 0x3D4, 0x40E, 0x44C, 0x48D};
        static const std::uint8_t kMelody[16] = {0, 4, 7, 4, 9, 7, 4, 2, 0, 4, 7, 11, 9, 7, 5, 4};
        while (out.size() < until) {
            const int step = static_cast<int>(frame_ % 16);
            const std::uint8_t note = (kMelody[step] + (frame_ / 64) % 3 * 2) % 12;
            const std::uint16_t fnum = kNotes[note];
            const std::uint8_t channel = static_cast<std::uint8_t>(frame_ % 3);
            if (frame_ % 4 == 0) {
                put(out, {0x52, 0x28, channel});  // key off
                put(out, {0x52, static_cast<std::uint8_t>(0xA4 + channel),
                          static_cast<std::uint8_t>(0x20 | (fnum >> 8))});
                put(out, {0x52, static_cast<std::uint8_t>(0xA0 + channel),
                          static_cast<std::uint8_t>(fnum & 0xFF)});
                put(out, {0x52, 0x28, static_cast<std::uint8_t>(0xF0 | channel)});  // key on
            }
            // Envelope and PSG volume sweep.
            put(out, {0x52, static_cast<std::uint8_t>(0x40 + channel),
                      static_cast<std::uint8_t>((frame_ * 3) % 0x20)});
            put(out, {0x50, static_cast<std::uint8_t>(0x90 | ((frame_ / 2) % 16))});
            if (next() % 8 == 0) {
                put(out, {0x50, static_cast<std::uint8_t>(0x80 | (next() % 16)),
                          static_cast<std::uint8_t>(next() % 64)});
            }
            // Waits: mostly one 60 Hz frame, sometimes a short or an odd one.
            switch (next() % 6) {
                case 0:
                    put(out, {static_cast<std::uint8_t>(0x70 + next() % 16)});
                    break;
                case 1:
                    put(out, {0x61, static_cast<std::uint8_t>(next() % 256), 0x02});
                    break;
                default:
                    put(out, {0x62});
            }
            ++frame_;
        }
    }

  private:
    static void put(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes) {
        out.insert(out.end(), bytes);
    }
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 16;
    }

    std::uint32_t state_;
    std::uint64_t frame_ = 0;
};

std::vector<std::uint8_t> VgmHeader() {
    std::vector<std::uint8_t> header(0x40, 0);
    std::memcpy(header.data(), "Vgm ", 4);
    header[0x08] = 0x50;  // version 1.50
    header[0x09] = 0x01;
    const std::uint32_t sn = 3579545, ym = 7670453;
    std::memcpy(&header[0x0C], &sn, 4);
    std::memcpy(&header[0x2C], &ym, 4);
    header[0x34] = 0x0C;  // data at 0x40
    return header;
}

// Writes a gzip file whose data is a VGM-like tune of `bytes` bytes, made and compressed in
// slices so that a tune of any size needs little memory here.
bool WriteVgz(const std::string& path, std::uint64_t bytes, std::uint32_t seed, const char* mode) {
    gzFile out = gzopen(path.c_str(), mode);
    if (out == nullptr) {
        return false;
    }
    VgmLikeGenerator generator(seed);
    std::vector<std::uint8_t> slice = VgmHeader();
    std::uint64_t written = 0;
    bool ok = true;
    while (ok && written < bytes) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes - written, 1 << 20));
        generator.fill(slice, want);
        slice.resize(want);
        if (written + want == bytes) {
            slice.back() = 0x66;  // end of data
        }
        ok = gzwrite(out, slice.data(), static_cast<unsigned>(slice.size())) ==
             static_cast<int>(slice.size());
        written += want;
        slice.clear();
    }
    return gzclose(out) == Z_OK && ok;
}

struct Corpus {
    std::string player;
    std::vector<std::string> tunes;
    std::uint64_t tuneBytes = 0;
    std::string bigTune;
};

Corpus MakeCorpus(const std::string& work) {
    std::filesystem::create_directories(work);
    Corpus corpus;
    corpus.player = work + "/lutebox.gba";
    const bool fresh = !std::filesystem::exists(work + "/corpus-complete");
    if (fresh) {
        std::ofstream player(corpus.player, std::ios::binary | std::ios::trunc);
        for (std::size_t i = 0; i < kPlayerBytes; ++i) {
            player.put(static_cast<char>(i * 31 + 7));
        }
    }
    for (int i = 0; i < kTuneCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/tune%02d.vgz", i);
        const std::uint64_t bytes = 512 * 1024 + (i * 37 % 17) * 40 * 1024 + i * 13;
        corpus.tunes.push_back(work + name);
        corpus.tuneBytes += bytes;
        if (fresh && !WriteVgz(corpus.tunes.back(), bytes, static_cast<std::uint32_t>(i), "wb9")) {
            std::fprintf(stderr, "cannot write %s\n", corpus.tunes.back().c_str());
            std::exit(1);
        }
    }
    corpus.bigTune = work + "/big.vgz";
    if (fresh) {
        std::fprintf(stderr, "making the 200 MiB tune...\n");
        if (!WriteVgz(corpus.bigTune, kBigTuneBytes, 99, "wb6")) {
            std::fprintf(stderr, "cannot write %s\n", corpus.bigTune.c_str());
            std::exit(1);
        }
        std::ofstream(work + "/corpus-complete") << "v1\n";
    }
    return corpus;
}

struct RunResult {
    double seconds = 0;
    double cpuSeconds = 0;  // user + system: steadier than wall time on a busy machine
    int exitCode = -1;
    long maxRssKiB = 0;
};

// Runs argv[0] with its standard output sent to stdoutPath; no shell is involved.
RunResult Run(const std::vector<std::string>& args, const char* stdoutPath = "/dev/null") {
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath,
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.maxRssKiB = usage.ru_maxrss;
    result.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                        (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return result;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The ROM's entries, laid end to end, must be exactly the floor's tune bytes.
bool SameTuneData(const std::string& rom, const std::string& floor, std::size_t playerBytes) {
    const auto romBytes = ReadFile(rom);
    const auto floorBytes = ReadFile(floor);
    if (romBytes.size() < playerBytes + 32 ||
        !std::equal(floorBytes.begin(), floorBytes.begin() + playerBytes, romBytes.begin())) {
        return false;
    }
    const std::uint8_t* archive = romBytes.data() + playerBytes;
    const std::uint32_t count = archive[22] | archive[23] << 8;
    std::size_t at = playerBytes;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t length = Le32(archive + 32 + 32 * i + 24);
        const std::uint32_t offset = Le32(archive + 32 + 32 * i + 28);
        if (at + length > floorBytes.size() ||
            playerBytes + offset + std::uint64_t{length} > romBytes.size() ||
            std::memcmp(archive + offset, floorBytes.data() + at, length) != 0) {
            return false;
        }
        at += length;
    }
    return at == floorBytes.size();
}

// A child's ru_maxrss is the larger of its own peak and the resident size of the process that
// spawned it (the child starts inside that process's memory until it executes). This driver
// holds whole ROMs in memory to compare them, so the peak is measured through a fresh, small
// copy of this program that does nothing but spawn the command and print its ru_maxrss (KiB).
int PeakRssMode(char** command) {
    // The command's own messages (the ROM is too large for a cartridge) are not wanted here:
    // its exit code tells whether it worked.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawn(&pid, command[0], &actions, nullptr, command, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return 1;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Peak resident size of the command in KiB, or -1 when it failed.
long PeakRssKiB(const std::vector<std::string>& command, const std::string& work) {
    std::vector<std::string> args = {"/proc/self/exe", "--peak-rss"};
    args.insert(args.end(), command.begin(), command.end());
    const std::string report = work + "/peak-rss.txt";
    if (Run(args, report.c_str()).exitCode != 0) {
        return -1;
    }
    long kib = -1;
    std::ifstream(report) >> kib;
    return kib;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--peak-rss") == 0) {
        return PeakRssMode(argv + 2);
    }
    std::string cli = MARLQUIST_CLI_PATH;
    std::string floor = BUILD_FLOOR_PATH;
    std::string work = "/tmp/marlquist-build-bench";
    int rounds = 9;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--cli") {
            cli = argv[i + 1];
        } else if (option == "--floor") {
            floor = argv[i + 1];
        } else if (option == "--work") {
            work = argv[i + 1];
        } else if (option == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }

    const Corpus corpus = MakeCorpus(work);
    const std::string romOut = work + "/out.gba";
    const std::string floorOut = work + "/floor.bin";
    std::vector<std::string> cliArgs = {cli, "-o", romOut, "--player", corpus.player};
    std::vector<std::string> floorArgs = {floor, floorOut, corpus.player};
    cliArgs.insert(cliArgs.end(), corpus.tunes.begin(), corpus.tunes.end());
    floorArgs.insert(floorArgs.end(), corpus.tunes.begin(), corpus.tunes.end());

    // One warm-up each puts the corpus in the page cache for both alike.
    if (Run(cliArgs).exitCode != 0 || Run(floorArgs).exitCode != 0) {
        std::fprintf(stderr, "a warm-up run failed\n");
        return 1;
    }
    if (!SameTuneData(romOut, floorOut, kPlayerBytes)) {
        std::fprintf(stderr, "the ROM's entries differ from the floor's bytes\n");
        return 1;
    }
    std::vector<double> cliTimes, floorTimes, cliCpu, floorCpu;
    for (int round = 0; round < rounds; ++round) {
        const RunResult f = Run(floorArgs), c = Run(cliArgs);
        floorTimes.push_back(f.seconds);
        floorCpu.push_back(f.cpuSeconds);
        cliTimes.push_back(c.seconds);
        cliCpu.push_back(c.cpuSeconds);
    }
    const double cliMedian = Median(cliTimes), floorMedian = Median(floorTimes);
    const double cliCpuMedian = Median(cliCpu), floorCpuMedian = Median(floorCpu);
    std::printf("ROM from %d .vgz tunes, %.1f MiB of VGM data, ROM %.1f MiB, %d rounds\n",
                kTuneCount, corpus.tuneBytes / 1048576.0,
                std::filesystem::file_size(romOut) / 1048576.0, rounds);
    std::printf("  floor         wall median %.3f s  min %.3f s  cpu median %.3f s\n", floorMedian,
                *std::min_element(floorTimes.begin(), floorTimes.end()), floorCpuMedian);
    std::printf("  marlquist-cli wall median %.3f s  min %.3f s  cpu median %.3f s\n", cliMedian,
                *std::min_element(cliTimes.begin(), cliTimes.end()), cliCpuMedian);
    std::printf("  ratio wall %.3f  cpu %.3f  goal <= 1.10: %s\n", cliMedian / floorMedian,
                cliCpuMedian / floorCpuMedian, cliMedian <= 1.10 * floorMedian ? "met" : "MISSED");

    const std::vector<std::string> bigCli = {cli,        "-o",          romOut,
                                             "--player", corpus.player, corpus.bigTune};
    const long cliRss = PeakRssKiB(bigCli, work);
    const long floorRss = PeakRssKiB({floor, floorOut, corpus.player, corpus.bigTune}, work);
    const long idleRss = PeakRssKiB({"/bin/true"}, work);
    if (cliRss < 0 || floorRss < 0) {
        std::fprintf(stderr, "the 200 MiB build failed\n");
        return 1;
    }
    std::printf(
        "One 200 MiB tune: marlquist-cli peak RSS %.1f MiB (floor %.1f MiB, /bin/true "
        "%.1f MiB)  goal < 40 MiB: %s\n",
        cliRss / 1024.0, floorRss / 1024.0, idleRss / 1024.0,
        cliRss < 40 * 1024 ? "met" : "MISSED");
    std::filesystem::remove(romOut);
    std::filesystem::remove(floorOut);
    return 0;
}
