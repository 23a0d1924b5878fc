// The real-tune bench: every .vgm/.vgz tune of a folder (real tunes, kept outside the
// repository) built into a ROM with marlquist-cli and played headless in libmgba for N emulated
// seconds. A row per tune: its chips, the software chips' output rate(s) seen, the Direct Sound
// buffers missed, the dearest frame and the average CPU share, how far the tune's position fell
// behind real time, and its loudness; then a summary per family (the tune's first folder under
// the one given, e.g. tunes/megadrive/...).
//
// Loudness comes from two places. "out" is what the listener hears: mGBA's 44,100 Hz output of
// the whole console (Game Boy channels and Direct Sound), RMS and peak in dB against the output
// of a Direct Sound sample at its rail (127 at the 100 % share), so that families playing on
// either path compare. "mix" is the software chips' 8-bit mixer output itself, rendered on the
// host by the player's own engine code at the rate it picks for the tune: its RMS in dB against
// the rail and the share of samples at the rail (127 or -128), clipped ones included.
//
// A benchmark, not a test: ctest does not run it. Usage:
//   real_tune_bench FOLDER [--seconds N] [--cli marlquist-cli] [--player lutebox.gba]
//                   [--host-only] [--seek]
// --host-only skips the emulator: the mixer's figures alone, in seconds for a whole collection.
// --seek measures seeks instead: each tune played 5 s, Right pressed twice (5 s to 15 s, then on
// to 25 s), then Left at about 28 s (back to 18 s, which the player replays from the tune's
// start). For each press: the time until the sound plays on past the new place, the longest the
// main loop stood still (the status block's frame count: the screen and the keys), the longest
// silence the listener hears, and the buffers missed meanwhile.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "player_emulator.h"

extern "C" {
#include "engine.h"
#include "frame_cycles.h"
#include "vgm.h"
}

extern char** environ;

namespace {

using namespace lutebox_bench;
namespace fs = std::filesystem;

const double kFrameCycles = ENGINE_FRAME_CYCLES;
const double kClock = 16777216.0;
const double kFramesPerSecond = kClock / kFrameCycles;
// mGBA's output for a Direct Sound sample of 127 at the 100 % share: (127 << 2) scaled by its
// master volume (0x100) times 3 / 16.
const double kDirectSoundRail = 127.0 * 4 * 256 * 3 / 16;
// Frames after the tune says it plays that are left out of the CPU and position figures: the
// first pass renders every free buffer at once.
const int kSettleFrames = 60;
const int kStartLimit = 240;

struct Options {
    fs::path folder;
    double seconds = 30;
    std::string cli = MARLQUIST_CLI_PATH;
    std::string player = LUTEBOX_GBA_PATH;
    bool host_only = false;  // only the mixer's figures, without the emulator: quick
    bool seek = false;       // seek times instead of the playing figures
};

struct Info {
    std::string chips, verdict;
};

struct Row {
    std::string family, name, chips, verdict;
    bool played = false;
    std::map<uint32_t, int> rates;  // frames played at each output rate
    uint32_t underruns = 0;
    double dearest_pct = 0, average_pct = 0, position_error_ms = 0, seconds = 0;
    double out_rms_db = -INFINITY, out_peak_db = -INFINITY;
    bool has_mix = false;
    double mix_rms_db = -INFINITY, mix_peak = 0, rail_pct = 0;
};

// Runs a program (no shell: paths are data) and returns its standard output; `ok` tells whether
// it exited 0.
std::string run(const std::vector<std::string>& args, bool* ok) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t got;
    while ((got = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(got));
    close(fds[0]);
    int status = 1;
    if (spawned == 0)
        waitpid(pid, &status, 0);
    *ok = spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

// Undoes --info's escapes: \\, \t, \n and \xNN.
std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        if (c == 't')
            out += '\t';
        else if (c == 'n')
            out += '\n';
        else if (c == 'x' && i + 2 < s.size())
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)), i += 2;
        else
            out += c;
    }
    return out;
}

// Each tune's chips and whether it plays, as marlquist-cli --info says: one run for the folder.
std::map<std::string, Info> readInfo(const Options& o) {
    bool ok = false;
    std::string text = run({o.cli, "--info", o.folder.string()}, &ok);
    std::map<std::string, Info> info;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t'))
            f.push_back(unescape(field));
        if (f.size() >= 7)
            info[fs::weakly_canonical(f[0]).string()] = {f[1], f.back()};
    }
    return info;
}

Bytes inflateTune(const fs::path& path) {
    Bytes data;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f)
        return data;
    char buf[65536];
    int got;
    while ((got = gzread(f, buf, sizeof buf)) > 0)
        data.insert(data.end(), buf, buf + got);
    gzclose(f);
    return data;
}

double db(double v) {
    return v > 0 ? 20.0 * std::log10(v) : -INFINITY;
}

// The software chips' mixer output for the tune's first `seconds`, rendered on the host.
void measureMix(const Bytes& tune, double seconds, Row& row) {
    vgm_info info;
    if (vgm_read_info(tune.data(), static_cast<uint32_t>(tune.size()), &info) != 0 ||
        (info.chips & VGM_SOFT_MASK) == 0)
        return;
    auto e = std::make_unique<engine>();
    engine_start(e.get(), tune.data(), &info);
    std::vector<int8_t> l(e->frame_samples), r(e->frame_samples);
    double sum = 0, peak = 0;
    uint64_t samples = 0, at_rail = 0;
    const uint64_t want = static_cast<uint64_t>(seconds * e->rate_hz);
    // What the listener hears has no constant part (the GBA's output and mGBA's filter remove
    // it), and some chips' output sits above zero as the real ones' does: the RMS is taken
    // behind a 20 Hz DC blocker. The rail counts the samples as they are.
    const double pole = 1.0 - 2 * M_PI * 20.0 / e->rate_hz;
    double last_in[2] = {0, 0}, last_out[2] = {0, 0};
    while (samples < want && vgm_active(&e->player)) {
        engine_render(e.get(), l.data(), r.data());
        for (uint32_t i = 0; i < e->frame_samples; ++i) {
            const int side[2] = {l[i], r[i]};
            for (int c = 0; c < 2; ++c) {
                const int v = side[c];
                const double ac = v - last_in[c] + pole * last_out[c];
                last_in[c] = v, last_out[c] = ac;
                sum += ac * ac;
                peak = std::max(peak, std::abs(double(v)));
                at_rail += v == 127 || v == -128;
            }
        }
        samples += e->frame_samples;
    }
    if (samples == 0)
        return;
    row.has_mix = true;
    row.mix_rms_db = db(std::sqrt(sum / (2.0 * samples)) / 127.0);
    row.mix_peak = peak;
    row.rail_pct = 100.0 * at_rail / (2.0 * samples);
}

// How long the tune plays (loops and fade included), in seconds; 0 when its header cannot say.
double playLength(const Bytes& tune) {
    vgm_info info;
    if (vgm_read_info(tune.data(), static_cast<uint32_t>(tune.size()), &info) != 0)
        return 0;
    return vgm_play_length(&info) / 44100.0;
}

// Presses A on the first tune and waits for it to play; false when it never starts.
bool startFirstTune(Emulator& emu) {
    emu.run(10);
    emu.run(1, 1);  // A: play
    emu.run(3);
    for (int i = 0; i < kStartLimit && emu.status(kState) != 1; ++i)
        emu.run(1);
    return emu.status(kState) == 1;
}

// Plays the tune's ROM in libmgba. The position is compared with real time only up to a second
// before the tune's end, where it stops moving while the last buffers play out.
void measurePlay(const std::string& rom, double seconds, double length, Row& row) {
    Emulator emu(rom);
    if (!startFirstTune(emu))
        return;
    row.played = true;
    emu.takeAudio();
    const int total = static_cast<int>(seconds * kFramesPerSecond);
    double sum = 0, peak = 0, cycles = 0;
    int counted = 0, frame = 0;
    uint32_t ref_position = 0, last_position = 0;
    int ref_frame = -1, last_frame = -1;
    for (; frame < total; ++frame) {
        emu.run(1);
        if (emu.status(kState) != 1)
            break;
        if (uint32_t rate = emu.status(kRate))
            ++row.rates[rate];
        const uint32_t position = emu.status(kPosition);
        if (frame == kSettleFrames)
            ref_position = position, ref_frame = frame;
        if (frame >= kSettleFrames) {
            const double used = emu.status(kCyclesLast);
            cycles += used;
            peak = std::max(peak, used);
            ++counted;
            if (length <= 0 || frame / kFramesPerSecond < length - 1.0)
                last_position = position, last_frame = frame;
        }
    }
    row.seconds = frame / kFramesPerSecond;
    row.underruns = emu.status(kUnderruns);
    if (counted > 0) {
        row.average_pct = 100.0 * cycles / counted / kFrameCycles;
        row.dearest_pct = 100.0 * peak / kFrameCycles;
    }
    if (ref_frame >= 0 && last_frame > ref_frame) {
        const double played = (last_position - ref_position) / 44100.0;
        const double real = (last_frame - ref_frame) / kFramesPerSecond;
        row.position_error_ms = 1000.0 * (played - real);
    }
    const std::vector<int16_t> audio = emu.takeAudio();
    double loud = 0;
    for (int16_t s : audio) {
        sum += double(s) * s;
        loud = std::max(loud, std::abs(double(s)));
    }
    if (!audio.empty()) {
        row.out_rms_db = db(std::sqrt(sum / audio.size()) / kDirectSoundRail);
        row.out_peak_db = db(loud / kDirectSoundRail);
    }
}

// What one press of Left or Right cost: the time from the press until the position moves on
// past the place the seek landed (the sound plays again there), the longest the main loop stood
// still, the longest run of frames without sound (from the press to a few frames past the
// landing) and the buffers missed meanwhile.
struct SeekCost {
    bool landed = false;
    double ms_to_sound = 0, silence_ms = 0;
    int stall = 0;
    uint32_t holes = 0;
};

struct SeekRow {
    std::string family, name, chips, note;
    double length = 0;
    SeekCost press[3];  // Right 5 s -> 15 s, Right -> 25 s, Left 28 s -> 18 s
};

const double kFrameMs = 1000.0 / kFramesPerSecond;

// A frame's sound is silence when neither side moves by more than a step of a 6-bit sample:
// a stopped Direct Sound holds its last value, and mGBA's filter leaves it near flat.
bool silent(const std::vector<int16_t>& audio) {
    if (audio.empty())
        return true;
    int lo[2] = {32767, 32767}, hi[2] = {-32768, -32768};
    for (size_t i = 0; i < audio.size(); ++i) {
        lo[i & 1] = std::min<int>(lo[i & 1], audio[i]);
        hi[i & 1] = std::max<int>(hi[i & 1], audio[i]);
    }
    return hi[0] - lo[0] < 64 && hi[1] - lo[1] < 64;
}

SeekCost seekOnce(Emulator& emu, uint32_t key, bool forward) {
    SeekCost cost;
    const uint32_t step = 10 * 44100, near = 44100 / 5;
    const uint32_t holes = emu.status(kUnderruns);
    const uint32_t before = emu.status(kPosition);
    const uint32_t target = forward ? before + step : (before > step ? before - step : 0);
    emu.takeAudio();
    uint32_t loop = emu.status(kFrames);
    int frames = 0, stall = 0, quiet = 0, after = -1;
    bool registered = false;
    uint32_t seen = 0;
    auto frame = [&](uint32_t keys) {
        emu.run(1, keys);
        ++frames;
        const uint32_t now = emu.status(kFrames);
        stall = now == loop ? stall + 1 : 0;
        cost.stall = std::max(cost.stall, stall);
        loop = now;
        quiet = silent(emu.takeAudio()) ? quiet + 1 : 0;
        cost.silence_ms = std::max(cost.silence_ms, quiet * kFrameMs);
    };
    frame(key);
    frame(key);
    const int limit = static_cast<int>(15 * kFramesPerSecond);
    while (frames < limit && emu.status(kState) == 1) {
        const uint32_t position = emu.status(kPosition);
        if (!registered && position + near >= target && position <= target + near) {
            registered = true;
            seen = position;
        } else if (registered && after < 0 && position != seen) {
            cost.landed = true;
            cost.ms_to_sound = frames * kFrameMs;
            after = 0;
        }
        if (after >= 0 && ++after > 6)  // the sound's first buffers reach the listener
            break;
        frame(0);
    }
    cost.holes = emu.status(kUnderruns) - holes;
    return cost;
}

void measureSeeks(const std::string& rom, SeekRow& row) {
    Emulator emu(rom);
    if (!startFirstTune(emu)) {
        row.note = "did not start";
        return;
    }
    emu.run(static_cast<int>(5 * kFramesPerSecond));
    row.press[0] = seekOnce(emu, 0x10, true);
    emu.run(static_cast<int>(1 * kFramesPerSecond));
    row.press[1] = seekOnce(emu, 0x10, true);
    emu.run(static_cast<int>(2 * kFramesPerSecond));
    row.press[2] = seekOnce(emu, 0x20, false);
}

std::string seekCell(const SeekCost& c) {
    char buf[64];
    if (!c.landed)
        return "did not land";
    std::snprintf(buf, sizeof buf, "%5.0f %3d %5.0f %3u", c.ms_to_sound, c.stall, c.silence_ms,
                  c.holes);
    return buf;
}

std::string fixed(double v, int decimals) {
    if (!std::isfinite(v))
        return "-inf";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

double median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return !std::isfinite(x); }),
            v.end());
    if (v.empty())
        return -INFINITY;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void printRow(const Row& r) {
    // The lowest and highest rates seen, and when they differ the one most frames played at with
    // its share of the frames.
    std::string rates;
    if (!r.rates.empty()) {
        const uint32_t lo = r.rates.begin()->first, hi = r.rates.rbegin()->first;
        rates = std::to_string(lo);
        if (hi != lo) {
            auto most = std::max_element(r.rates.begin(), r.rates.end(),
                                         [](auto& a, auto& b) { return a.second < b.second; });
            int frames = 0;
            for (const auto& [rate, n] : r.rates)
                frames += n;
            rates += "-" + std::to_string(hi) + "~" + std::to_string(most->first) + ":" +
                     std::to_string(100 * most->second / frames) + "%";
        }
    }
    std::string name = r.name.size() > 44 ? r.name.substr(0, 41) + "..." : r.name;
    std::string chips = r.chips.size() > 24 ? r.chips.substr(0, 21) + "..." : r.chips;
    if (!r.played) {
        std::printf("%-11s %-44s %-24s %s\n", r.family.c_str(), name.c_str(), chips.c_str(),
                    r.verdict == "playable" ? "did not start" : r.verdict.c_str());
        return;
    }
    std::printf("%-11s %-44s %-24s %-23s %6u %7s %6s %8s %7s %6s %7s %6s %5s\n",
                r.family.c_str(), name.c_str(), chips.c_str(), rates.empty() ? "-" : rates.c_str(),
                r.underruns, fixed(r.dearest_pct, 1).c_str(), fixed(r.average_pct, 1).c_str(),
                fixed(r.position_error_ms, 1).c_str(), fixed(r.out_rms_db, 1).c_str(),
                fixed(r.out_peak_db, 1).c_str(), r.has_mix ? fixed(r.mix_rms_db, 1).c_str() : "-",
                r.has_mix ? fixed(r.rail_pct, 2).c_str() : "-", fixed(r.seconds, 0).c_str());
}

void printSummary(const std::vector<Row>& rows) {
    std::map<std::string, std::vector<const Row*>> families;
    for (const Row& r : rows)
        families[r.family].push_back(&r);
    std::printf(
        "\n%-11s %5s %6s %8s %8s %8s %8s %9s %8s %8s %8s %8s %8s\n", "family", "tunes",
        "played", "holes", "w/holes", "dearest", "avg_cpu", "max_late", "out_med", "out_min",
        "out_max", "mix_med", "max_rail");
    std::vector<double> medians;
    for (const auto& [family, list] : families) {
        std::vector<double> out, mix;
        double dearest = 0, worst_late = 0, rail = 0, out_min = INFINITY, out_max = -INFINITY;
        std::vector<double> cpu;
        uint32_t holes = 0, with_holes = 0, played = 0;
        for (const Row* r : list) {
            if (!r->played)
                continue;
            ++played;
            holes += r->underruns;
            with_holes += r->underruns > 0;
            dearest = std::max(dearest, r->dearest_pct);
            cpu.push_back(r->average_pct);
            worst_late = std::min(worst_late, r->position_error_ms);
            rail = std::max(rail, r->rail_pct);
            if (r->has_mix)
                mix.push_back(r->mix_rms_db);
            if (std::isfinite(r->out_rms_db)) {
                out.push_back(r->out_rms_db);
                out_min = std::min(out_min, r->out_rms_db);
                out_max = std::max(out_max, r->out_rms_db);
            }
        }
        const double med = median(out);
        if (played > 0 && std::isfinite(med))
            medians.push_back(med);
        std::printf("%-11s %5zu %6u %8u %8u %8s %8s %9s %8s %8s %8s %8s %8s\n",
                    family.c_str(), list.size(), played, holes, with_holes,
                    fixed(dearest, 1).c_str(), fixed(median(cpu), 1).c_str(),
                    fixed(worst_late, 1).c_str(), fixed(med, 1).c_str(), fixed(out_min, 1).c_str(),
                    fixed(out_max, 1).c_str(), fixed(median(mix), 1).c_str(),
                    fixed(rail, 2).c_str());
    }
    if (!medians.empty()) {
        auto [lo, hi] = std::minmax_element(medians.begin(), medians.end());
        std::printf("\nfamily medians of out (dB): %s .. %s, spread %s dB\n",
                    fixed(*lo, 1).c_str(), fixed(*hi, 1).c_str(), fixed(*hi - *lo, 1).c_str());
    }
}

// The seek figures: a row per tune (each press as ms to sound, frames the loop stood still, ms
// of silence, buffers missed), then min / median / max over the tunes for each press.
void runSeeks(const Options& o, const std::vector<fs::path>& tunes,
              const std::map<std::string, Info>& info, const fs::path& rom) {
    static const char* const kPress[3] = {"Right 5->15 s", "Right 15->25 s", "Left 28->18 s"};
    std::printf("%-11s %-44s %-24s %5s | %-22s | %-22s | %-22s\n", "family", "tune", "chips",
                "len_s", "R1: ms stall silent holes", "R2: ms stall silent holes",
                "L: ms stall silent holes");
    std::vector<SeekRow> rows;
    for (const fs::path& tune : tunes) {
        SeekRow row;
        const fs::path rel = tune.lexically_relative(o.folder);
        row.family = rel.has_parent_path() ? rel.begin()->string() : "-";
        row.name = tune.filename().string();
        std::string verdict;
        auto it = info.find(fs::weakly_canonical(tune).string());
        if (it != info.end())
            row.chips = it->second.chips, verdict = it->second.verdict;
        const Bytes data = inflateTune(tune);
        row.length = playLength(data);
        std::string name = row.name.size() > 44 ? row.name.substr(0, 41) + "..." : row.name;
        std::string chips = row.chips.size() > 24 ? row.chips.substr(0, 21) + "..." : row.chips;
        if (verdict != "playable")
            row.note = verdict;
        else if (row.length < 32)
            row.note = "too short";
        else {
            bool ok = false;
            run({o.cli, "-o", rom.string(), "--player", o.player, tune.string()}, &ok);
            if (ok)
                measureSeeks(rom.string(), row);
            else
                row.note = "ROM not built";
            fs::remove(rom);
        }
        if (!row.note.empty()) {
            std::printf("%-11s %-44s %-24s %5.0f   %s\n", row.family.c_str(), name.c_str(),
                        chips.c_str(), row.length, row.note.c_str());
        } else {
            std::printf("%-11s %-44s %-24s %5.0f | %-22s | %-22s | %-22s\n", row.family.c_str(),
                        name.c_str(), chips.c_str(), row.length, seekCell(row.press[0]).c_str(),
                        seekCell(row.press[1]).c_str(), seekCell(row.press[2]).c_str());
            rows.push_back(row);
        }
        std::fflush(stdout);
    }
    std::printf("\n%-15s %6s %7s  %-17s  %-11s  %-17s %5s\n", "press", "tunes", "landed",
                "ms to sound", "stall fr", "silence ms", "holes");
    std::printf("%-15s %6s %7s  %-17s  %-11s  %-17s %5s\n", "", "", "",
                "min / med / max", "med / max", "min / med / max", "sum");
    for (int p = 0; p < 3; ++p) {
        std::vector<double> ms, stall, silence;
        uint32_t holes = 0;
        for (const SeekRow& r : rows) {
            const SeekCost& c = r.press[p];
            if (!c.landed)
                continue;
            ms.push_back(c.ms_to_sound);
            stall.push_back(c.stall);
            silence.push_back(c.silence_ms);
            holes += c.holes;
        }
        if (ms.empty())
            continue;
        std::printf("%-15s %6zu %7zu  %5.0f %5.0f %5.0f  %4.0f %4.0f   %5.0f %5.0f %5.0f %5u\n",
                    kPress[p], rows.size(), ms.size(), *std::min_element(ms.begin(), ms.end()),
                    median(ms), *std::max_element(ms.begin(), ms.end()), median(stall),
                    *std::max_element(stall.begin(), stall.end()),
                    *std::min_element(silence.begin(), silence.end()), median(silence),
                    *std::max_element(silence.begin(), silence.end()), holes);
    }
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            o.seconds = std::atof(argv[++i]);
        else if (a == "--cli" && i + 1 < argc)
            o.cli = argv[++i];
        else if (a == "--player" && i + 1 < argc)
            o.player = argv[++i];
        else if (a == "--host-only")
            o.host_only = true;
        else if (a == "--seek")
            o.seek = true;
        else if (o.folder.empty() && a.rfind("--", 0) != 0)
            o.folder = a;
        else
            return false;
    }
    return !o.folder.empty() && o.seconds > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: real_tune_bench FOLDER [--seconds N] [--cli marlquist-cli] "
                     "[--player lutebox.gba] [--host-only] [--seek]\n");
        return 2;
    }
    std::vector<fs::path> tunes;
    for (const auto& entry : fs::recursive_directory_iterator(o.folder)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (entry.is_regular_file() && (ext == ".vgm" || ext == ".vgz"))
            tunes.push_back(entry.path());
    }
    std::sort(tunes.begin(), tunes.end());
    const std::map<std::string, Info> info = readInfo(o);
    const fs::path rom = fs::temp_directory_path() / ("real_tune_bench_" +
                                                      std::to_string(getpid()) + ".gba");
    if (o.seek) {
        std::printf("%d tunes from %s: seeks\n\n", static_cast<int>(tunes.size()),
                    o.folder.c_str());
        runSeeks(o, tunes, info, rom);
        return 0;
    }
    std::printf("%d tunes from %s, %s s each\n\n", static_cast<int>(tunes.size()),
                o.folder.c_str(), fixed(o.seconds, 0).c_str());
    std::printf("%-11s %-44s %-24s %-23s %6s %7s %6s %8s %7s %6s %7s %6s %5s\n", "family", "tune",
                "chips", "rate_hz", "holes", "dear_%", "avg_%", "late_ms", "out_dB", "peak",
                "mix_dB", "rail%", "s");
    std::vector<Row> rows;
    for (const fs::path& tune : tunes) {
        Row row;
        const fs::path rel = tune.lexically_relative(o.folder);
        row.family = rel.has_parent_path() ? rel.begin()->string() : "-";
        row.name = tune.filename().string();
        auto it = info.find(fs::weakly_canonical(tune).string());
        if (it != info.end())
            row.chips = it->second.chips, row.verdict = it->second.verdict;
        if (row.verdict == "playable" && o.host_only) {
            row.played = true;
            measureMix(inflateTune(tune), o.seconds, row);
        } else if (row.verdict == "playable") {
            bool ok = false;
            run({o.cli, "-o", rom.string(), "--player", o.player, tune.string()}, &ok);
            if (ok) {
                const Bytes data = inflateTune(tune);
                measurePlay(rom.string(), o.seconds, playLength(data), row);
                measureMix(data, o.seconds, row);
            } else {
                row.verdict = "ROM not built";
            }
            fs::remove(rom);
        }
        printRow(row);
        std::fflush(stdout);
        rows.push_back(row);
    }
    printSummary(rows);
    return 0;
}
