// How much the tune reader costs over the plain ways of getting the same bytes:
//   .vgz: TuneRead vs a bare zlib inflate loop (gzip wrapper handled by zlib, windowBits 31)
//         and vs gzread, over the same files;
//   .vgm: TuneRead pass-through vs read(2), into the same 1 MiB buffer.
// The corpus is about 64 MiB of generated VGM-like data (register writes and waits in
// repeating bars), written once to a temporary folder as several .vgz and .vgm files.
// Each pair is compared by the median CPU time of several repetitions; the ratios are printed
// last (1.00 = as fast as the plain way; the goal is at most 1.10).
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "marlquist/rom/TuneReader.h"
#include "support/GzipFixtures.h"

namespace {

constexpr std::size_t kFiles = 8;
constexpr std::size_t kFileSize = 8u << 20;  // 8 files of 8 MiB: 64 MiB of VGM data
constexpr std::uint32_t kBufferSize = 1048576;
constexpr std::size_t kInputBlock = 16384;

struct Corpus {
    std::filesystem::path folder;
    std::vector<std::string> vgz;
    std::vector<std::string> vgm;
    std::uint64_t bytes = 0;  // uncompressed, per set
    std::uint64_t compressedBytes = 0;
};

Corpus gCorpus;

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path);
    }
}

void makeCorpus() {
    gCorpus.folder = std::filesystem::temp_directory_path() /
                     ("marlquist-reader-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(gCorpus.folder);
    for (std::size_t i = 0; i < kFiles; ++i) {
        auto data = marlquist::testing::VgmLikeData(kFileSize, static_cast<std::uint32_t>(i + 1));
        // Two of the tunes are two gzip members each, as concatenated .vgz files are.
        std::vector<std::uint8_t> packed;
        if (i % 4 == 3) {
            std::vector<std::uint8_t> a(data.begin(), data.begin() + data.size() / 2);
            std::vector<std::uint8_t> b(data.begin() + data.size() / 2, data.end());
            packed = marlquist::testing::Concat({marlquist::testing::GzipMember(a, {}, 9),
                                                 marlquist::testing::GzipMember(b, {}, 9)});
        } else {
            packed = marlquist::testing::GzipMember(data, {}, 9);
        }
        std::string base = (gCorpus.folder / ("tune" + std::to_string(i))).string();
        writeFile(base + ".vgz", packed);
        writeFile(base + ".vgm", data);
        gCorpus.vgz.push_back(base + ".vgz");
        gCorpus.vgm.push_back(base + ".vgm");
        gCorpus.bytes += data.size();
        gCorpus.compressedBytes += packed.size();
    }
}

std::vector<std::uint8_t>& buffer() {
    static std::vector<std::uint8_t> bytes(kBufferSize);
    return bytes;
}

std::uint64_t tuneReadAll(const std::vector<std::string>& files) {
    auto& buf = buffer();
    std::uint64_t total = 0;
    for (const auto& path : files) {
        marlquist::TuneReader* reader = marlquist::TuneOpen(path, "rb");
        std::int32_t n;
        while ((n = marlquist::TuneRead(reader, buf.data(), kBufferSize)) > 0) {
            benchmark::DoNotOptimize(buf.data());
            total += static_cast<std::uint64_t>(n);
        }
        if (marlquist::TuneClose(reader) != 0) {
            throw std::runtime_error("TuneRead failed on " + path);
        }
    }
    return total;
}

// The reference: zlib reads the gzip wrapper itself (windowBits 15 + 16), input in 16 KiB
// blocks by read(2), output into the 1 MiB buffer, a reset at each member's end.
std::uint64_t inflateAll(const std::vector<std::string>& files) {
    auto& buf = buffer();
    std::vector<std::uint8_t> in(kInputBlock);
    std::uint64_t total = 0;
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) {
        throw std::runtime_error("inflateInit2");
    }
    for (const auto& path : files) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        inflateReset(&z);
        z.avail_in = 0;
        int ret = Z_OK;
        for (;;) {
            if (z.avail_in == 0) {
                ssize_t n = ::read(fd, in.data(), in.size());
                if (n <= 0) {
                    break;
                }
                z.next_in = in.data();
                z.avail_in = static_cast<uInt>(n);
            }
            z.next_out = buf.data();
            z.avail_out = kBufferSize;
            ret = inflate(&z, Z_NO_FLUSH);
            total += kBufferSize - z.avail_out;
            benchmark::DoNotOptimize(buf.data());
            if (ret == Z_STREAM_END) {
                inflateReset(&z);
            } else if (ret != Z_OK && ret != Z_BUF_ERROR) {
                throw std::runtime_error("inflate failed on " + path);
            }
        }
        ::close(fd);
    }
    inflateEnd(&z);
    return total;
}

std::uint64_t gzreadAll(const std::vector<std::string>& files) {
    auto& buf = buffer();
    std::uint64_t total = 0;
    for (const auto& path : files) {
        gzFile file = gzopen(path.c_str(), "rb");
        gzbuffer(file, kInputBlock);
        int n;
        while ((n = gzread(file, buf.data(), kBufferSize)) > 0) {
            benchmark::DoNotOptimize(buf.data());
            total += static_cast<std::uint64_t>(n);
        }
        gzclose(file);
    }
    return total;
}

std::uint64_t readAll(const std::vector<std::string>& files) {
    auto& buf = buffer();
    std::uint64_t total = 0;
    for (const auto& path : files) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t n;
        while ((n = ::read(fd, buf.data(), kBufferSize)) > 0) {
            benchmark::DoNotOptimize(buf.data());
            total += static_cast<std::uint64_t>(n);
        }
        ::close(fd);
    }
    return total;
}

void run(benchmark::State& state, std::uint64_t (*read)(const std::vector<std::string>&),
         const std::vector<std::string>* files) {
    for (auto _ : state) {
        std::uint64_t got = read(*files);
        if (got != gCorpus.bytes) {
            state.SkipWithError("wrong number of bytes");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gCorpus.bytes));
}

// Keeps the median CPU time of each benchmark to print the ratios after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.aggregate_name == "median") {
                cpu[r.run_name.function_name] = r.GetAdjustedCPUTime();
                real[r.run_name.function_name] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> cpu;
    std::map<std::string, double> real;
};

}  // namespace

int main(int argc, char** argv) {
    // Repetitions of the five benchmarks run in random order, so that a change in the machine's
    // load while the benchmark runs falls on both sides of each ratio alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    makeCorpus();
    std::printf("corpus: %zu .vgz files (%.1f MiB) and %zu .vgm files (%.1f MiB) in %s\n",
                gCorpus.vgz.size(), gCorpus.compressedBytes / 1048576.0, gCorpus.vgm.size(),
                gCorpus.bytes / 1048576.0, gCorpus.folder.c_str());

    auto add = [](const char* name, std::uint64_t (*read)(const std::vector<std::string>&),
                  const std::vector<std::string>* files) {
        benchmark::RegisterBenchmark(name, run, read, files)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0)
            ->Repetitions(7)
            ->ReportAggregatesOnly(true);
    };
    add("vgz/TuneRead", tuneReadAll, &gCorpus.vgz);
    add("vgz/inflate", inflateAll, &gCorpus.vgz);
    add("vgz/gzread", gzreadAll, &gCorpus.vgz);
    add("vgm/TuneRead", tuneReadAll, &gCorpus.vgm);
    add("vgm/read", readAll, &gCorpus.vgm);

    RatioReporter reporter;
    int status = 0;
    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    std::filesystem::remove_all(gCorpus.folder);

    auto ratio = [&](const char* ours, const char* plain) {
        auto& cpu = reporter.cpu;
        auto& real = reporter.real;
        if (!cpu.count(ours) || !cpu.count(plain) || cpu[plain] <= 0 || real[plain] <= 0) {
            return;
        }
        std::printf("%-13s / %-12s = %.3f by median CPU time, %.3f by median real time\n", ours,
                    plain, cpu[ours] / cpu[plain], real[ours] / real[plain]);
    };
    std::printf("\n");
    ratio("vgz/TuneRead", "vgz/inflate");
    ratio("vgz/TuneRead", "vgz/gzread");
    ratio("vgm/TuneRead", "vgm/read");
    benchmark::Shutdown();
    return status;
}
