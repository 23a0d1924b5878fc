// CPU share of the player per GBA frame (280,896 cycles), read from the player's own status
// block while it plays in libmgba. Counters: cpu_avg_pct and cpu_max_pct over the frames that
// play, writes_per_frame of the tune, and the Direct Sound underruns; meters_avg_pct and
// meters_max_pct: the level meters' own share of those frames (already inside cpu_*_pct);
// BM_ScrollLongTitle* give scroll_avg_pct and scroll_max_pct, the share of the scrolling of a
// long highlighted title.
// rate_hz: the output rate the player chose for the tune's software chips. load_pct: the share
// of all the frames' cycles the player used, each pass of its main loop counted once: unlike
// cpu_avg_pct, which over 100 % counts a pass that spans several frames at each of them, it
// stays the cost of a frame's buffer while the sound keeps up (no underruns); load_max_pct: the
// dearest pass's cycles over the frames since the pass before, after the tune's first half
// second. A pass's figure shows near its end, which may fall either side of a frame's end, so a
// pass can seem to span a frame more or fewer than it did: the maximum errs high.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "core/frame_cycles.h"
#include "cost_patterns.h"
#include "player_emulator.h"
#include "player_tunes.h"

namespace {

using namespace lutebox_bench;

const double kFrameCycles = ENGINE_FRAME_CYCLES;
const double kFrameSamples = 44100.0 * kFrameCycles / 16777216.0;
const int kStartFrames = 30;
// Frames a tune's start may take before the player says it plays.
const int kStartLimit = 120;
const char* kNightmode = "/usr/share/doc/gbsplay/examples/nightmode.gbs";

void wait(Bytes& c, uint32_t samples) {
    while (samples > 0) {
        uint32_t n = std::min<uint32_t>(samples, 0xFFFF);
        c.insert(c.end(), {0x61, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
        samples -= n;
    }
}

// 1,000 writes every 720 samples (a GBA frame is 738), in groups of 25: pitch, volume and mix
// registers of all four channels, the way a busy tune changes them.
Bytes dmgStress(uint32_t seconds) {
    const uint8_t regs[] = {0x03, 0x04, 0x08, 0x09, 0x0D, 0x0E, 0x12,
                            0x02, 0x07, 0x11, 0x0C, 0x15, 0x14};
    const uint8_t values[] = {0x10, 0x06, 0x20, 0x05, 0x30, 0x04, 0x35,
                              0xF0, 0xA0, 0x80, 0x20, 0xFF, 0x77};
    Bytes c = {0xB3, 0x16, 0x80, 0xB3, 0x02, 0xF0, 0xB3, 0x04,
               0x86, 0xB3, 0x07, 0xF0, 0xB3, 0x09, 0x86};
    uint32_t n = 0;
    for (uint32_t frame = 0; frame < seconds * 44100 / 720; ++frame) {
        for (int group = 0; group < 40; ++group) {
            for (int i = 0; i < 25; ++i, ++n) {
                size_t k = n % sizeof regs;
                c.insert(c.end(), {0xB3, regs[k], static_cast<uint8_t>(values[k] + (n & 7))});
            }
            wait(c, 18);
        }
    }
    c.push_back(0x66);
    return makeVgm(c, true, seconds * 44100);
}

// The same load on an SN76489: tone and volume writes on all channels.
Bytes snStress(uint32_t seconds) {
    Bytes c;
    uint32_t n = 0;
    for (uint32_t frame = 0; frame < seconds * 44100 / 720; ++frame) {
        for (int group = 0; group < 40; ++group) {
            for (int i = 0; i < 25; ++i, ++n) {
                uint8_t ch = static_cast<uint8_t>((n / 3) % 3);
                switch (n % 3) {
                    case 0:
                        c.insert(c.end(),
                                 {0x50, static_cast<uint8_t>(0x80 | (ch << 5) | (n & 15))});
                        break;
                    case 1:
                        c.insert(c.end(), {0x50, static_cast<uint8_t>((n >> 4) & 0x3F)});
                        break;
                    default:
                        c.insert(c.end(), {0x50, static_cast<uint8_t>(0x90 | (ch << 5) | (n & 7))});
                        break;
                }
            }
            wait(c, 18);
        }
    }
    c.push_back(0x66);
    return makeVgm(c, false, seconds * 44100);
}

// A real tune: gbsplay's register dump of nightmode.gbs ("<cycles since last> ffXX=VV" lines,
// cycles of the 4,194,304 Hz Game Boy clock) as a DMG VGM. Empty when gbsplay is missing.
Bytes nightmode(uint32_t seconds) {
    if (access(kNightmode, R_OK) != 0)
        return {};
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::string t = std::to_string(seconds);
        execlp("gbsplay", "gbsplay", "-o", "iodumper", "-t", t.c_str(), "-f", "0", "-g", "0", "-T",
               "0", kNightmode, "1", "1", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t got;
    while ((got = read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);

    Bytes c;
    uint64_t cycles = 0, written = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned delta = 0, reg = 0, value = 0;
        if (std::sscanf(line.c_str(), "%x ff%x=%x", &delta, &reg, &value) != 3)
            continue;
        cycles += delta;
        uint64_t at = cycles * 44100 / 4194304;
        if (at > written) {
            wait(c, static_cast<uint32_t>(at - written));
            written = at;
        }
        if (reg >= 0x10 && reg < 0x40)
            c.insert(c.end(),
                     {0xB3, static_cast<uint8_t>(reg - 0x10), static_cast<uint8_t>(value)});
    }
    if (c.empty())
        return {};
    c.push_back(0x66);
    return makeVgm(c, true, static_cast<uint32_t>(written));
}

size_t countWrites(const Bytes& vgm) {
    size_t n = 0;
    for (size_t i = 0x100; i < vgm.size();) {
        uint8_t cmd = vgm[i];
        if (cmd == 0xB3 || cmd == 0xA0 || cmd == 0xB4 || cmd == 0x51 ||
            (cmd >= 0x52 && cmd <= 0x59))
            ++n, i += 3;
        else if (cmd == 0x50)
            ++n, i += 2;
        else if (cmd == 0xD2)
            ++n, i += 4;
        else if (cmd == 0x61)
            i += 3;
        else if ((cmd & 0xF0) == 0x80)  // a PCM byte to the DAC
            ++n, i += 1;
        else if (cmd == 0x62 || cmd == 0x63 || (cmd & 0xF0) == 0x70)
            i += 1;
        else if (cmd >= 0x90 && cmd <= 0x95)  // stream commands: their writes are not the file's
            i += cmd == 0x93 ? 11 : cmd == 0x92 ? 6 : cmd == 0x94 ? 2 : 5;
        else if (cmd == 0x67 && i + 7 <= vgm.size())
            i += 7 + (vgm[i + 3] | vgm[i + 4] << 8 | vgm[i + 5] << 16 | vgm[i + 6] << 24);
        else
            break;
    }
    return n;
}

void measure(benchmark::State& state, const Bytes& tune, double seconds) {
    if (tune.empty()) {
        state.SkipWithError("tune not available (gbsplay and its examples are needed)");
        return;
    }
    const std::string rom =
        (std::filesystem::temp_directory_path() / "player_cpu_bench.gba").string();
    writeFile(rom, makeRom(readFile(LUTEBOX_GBA_PATH), {tune}));
    double sum = 0, peak = 0, meters_sum = 0, meters_peak = 0, busy = 0, busy_peak = 0;
    int frames = 0, pass_seen_at = -1;
    double underruns = 0, rate = 0, loops_seen = -1, rate_low = 0, rate_high = 0, changes = 0;
    double rate_sum = 0;
    for (auto _ : state) {
        Emulator emu(rom);
        std::filesystem::remove(rom);
        emu.run(10);
        emu.run(1, 1);  // A: play
        emu.run(3);     // the menu redraw for the new state passes
        // A tune whose first buffers take longer than those frames to render shows the state
        // of playing only once they are done: until then the status block says stopped.
        for (int i = 0; i < kStartLimit && emu.status(kState) != 1; ++i)
            emu.run(1);
        const int total = static_cast<int>(seconds * 16777216.0 / kFrameCycles) - 10;
        for (int i = 0; i < total; ++i) {
            emu.run(1);
            if (emu.status(kState) != 1)
                break;
            double used = emu.status(kCyclesLast);
            sum += used;
            peak = std::max(peak, used);
            // A pass of the main loop that overran its frame spans several, rendering a buffer
            // for each: its cycles count once, against all the frames it spans.
            const double loops = emu.status(kFrames);
            if (loops != loops_seen) {
                busy += used;
                // The tune's first pass renders every free buffer at once: not a frame's cost.
                if (pass_seen_at >= 0 && i > kStartFrames)
                    busy_peak = std::max(busy_peak, used / (i - pass_seen_at));
                loops_seen = loops;
                pass_seen_at = i;
            }
            const double meters = emu.status(kMeterCycles);
            meters_sum += meters;
            meters_peak = std::max(meters_peak, meters);
            ++frames;
            const double now = emu.status(kRate);
            if (frames == 1 || now < rate_low)
                rate_low = now;
            rate_high = std::max(rate_high, now);
            changes += frames > 1 && now != rate;
            rate_sum += now;
            rate = now;
        }
        underruns = emu.status(kUnderruns);
    }
    state.counters["cpu_avg_pct"] = frames ? 100.0 * sum / frames / kFrameCycles : 0;
    state.counters["cpu_max_pct"] = 100.0 * peak / kFrameCycles;
    state.counters["load_pct"] = frames ? 100.0 * busy / frames / kFrameCycles : 0;
    state.counters["load_max_pct"] = 100.0 * busy_peak / kFrameCycles;
    state.counters["meters_avg_pct"] = frames ? 100.0 * meters_sum / frames / kFrameCycles : 0;
    state.counters["meters_max_pct"] = 100.0 * meters_peak / kFrameCycles;
    state.counters["writes_per_frame"] = countWrites(tune) / (seconds * 44100.0 / kFrameSamples);
    state.counters["frames"] = frames;
    state.counters["underruns"] = underruns;
    state.counters["rate_hz"] = rate;
    // The rate follows the buffers' cost while the tune plays: its range and how often it moved.
    state.counters["rate_min_hz"] = rate_low;
    state.counters["rate_max_hz"] = rate_high;
    state.counters["rate_avg_hz"] = frames ? rate_sum / frames : 0;
    state.counters["rate_changes"] = changes;
}

// A held Game Boy note of `seconds` with a GD3 tag of these titles (UTF-16).
Bytes taggedTone(uint32_t seconds, const std::u16string& english, const std::u16string& japanese) {
    Bytes c = {0xB3, 0x16, 0x80, 0xB3, 0x14, 0x77, 0xB3, 0x15, 0xFF,
               0xB3, 0x02, 0xF0, 0xB3, 0x03, 0x00, 0xB3, 0x04, 0x86};
    wait(c, seconds * 44100);
    c.push_back(0x66);
    Bytes vgm = makeVgm(c, true, seconds * 44100);
    Bytes text;
    for (const std::u16string& s : {english, japanese, std::u16string(), std::u16string()}) {
        for (char16_t ch : s)
            text.insert(text.end(), {static_cast<uint8_t>(ch), static_cast<uint8_t>(ch >> 8)});
        text.insert(text.end(), {0, 0});
    }
    const uint32_t at = static_cast<uint32_t>(vgm.size());
    vgm.insert(vgm.end(), {'G', 'd', '3', ' ', 0, 1, 0, 0});
    for (int i = 0; i < 4; ++i)
        vgm.push_back(static_cast<uint8_t>(text.size() >> (8 * i)));
    vgm.insert(vgm.end(), text.begin(), text.end());
    for (int i = 0; i < 4; ++i) {
        vgm[0x14 + i] = static_cast<uint8_t>((at - 0x14) >> (8 * i));
        vgm[0x04 + i] = static_cast<uint8_t>((vgm.size() - 4) >> (8 * i));
    }
    return vgm;
}

// The scrolling of a highlighted title of 48 characters (the most a title keeps) while its tune
// plays: each step redraws the title's 28 cells, and a kanji cell also looks its glyph up and
// copies it into the cell's tile.
void measureScroll(benchmark::State& state, const std::u16string& english,
                   const std::u16string& japanese) {
    const std::string rom =
        (std::filesystem::temp_directory_path() / "player_scroll_bench.gba").string();
    writeFile(rom, makeRom(readFile(LUTEBOX_GBA_PATH), {taggedTone(20, english, japanese)}));
    double sum = 0, peak = 0;
    int frames = 0;
    for (auto _ : state) {
        Emulator emu(rom);
        std::filesystem::remove(rom);
        emu.run(10);
        emu.run(1, 1);  // A: play
        emu.run(3);
        for (int i = 0; i < 15 * 60; ++i) {
            emu.run(1);
            const double used = emu.status(kScrollCycles);
            sum += used;
            peak = std::max(peak, used);
            ++frames;
        }
    }
    state.counters["scroll_avg_pct"] = frames ? 100.0 * sum / frames / kFrameCycles : 0;
    state.counters["scroll_max_pct"] = 100.0 * peak / kFrameCycles;
}
void BM_ScrollLongTitleLatin(benchmark::State& state) {
    measureScroll(state, u"The Long and Winding Theme of the Seventh Castle", u"");
}
void BM_ScrollLongTitleKanji(benchmark::State& state) {
    // Kanji, kana and punctuation, all of them in the glyph table.
    measureScroll(state, u"",
                  u"\u4EA4\u97FF\u7D44\u66F2\u300C\u7ADC\u306E\u4F1D\u8AAC\u300D\u3088\u308A\u5E8F"
                  u"\u66F2\u3068\u611B\u306E\u4E3B\u984C\u3001\u305D\u3057\u3066\u6700"
                  u"\u5F8C\u306E\u6226\u3044\u306E\u6B4C\u3068\u57CE\u4E0B\u753A\u306E\u591C\u660E"
                  u"\u3051\u306B\u6D41\u308C\u308B\u9577\u3044\u9577\u3044\u65C5");
}
BENCHMARK(BM_ScrollLongTitleLatin)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollLongTitleKanji)->Iterations(1)->Unit(benchmark::kMillisecond);

// A whole redraw of the menu, which a key that moves the highlight brings: 8 tunes' titles and
// games drawn, with a tune playing. Counters: the longest frame (all of the player's work in it)
// after a press of Down that moves the highlight within the 8 tunes shown (redraw_page_max_pct)
// and after one that scrolls the list (redraw_list_max_pct); the menu's own cycles for the whole
// redraw, over the frames it took (redraw_page_menu_pct, redraw_list_menu_pct); underruns.
void measureRedraw(benchmark::State& state, const std::u16string& english,
                   const std::u16string& japanese) {
    const std::string rom =
        (std::filesystem::temp_directory_path() / "player_redraw_bench.gba").string();
    // Each title the one before it turned by a character, so that no row shows what another did.
    std::vector<Bytes> tunes;
    for (size_t i = 0; i < 12; ++i) {
        auto turn = [i](const std::u16string& s) {
            return s.empty() ? s : s.substr(i % s.size()) + s.substr(0, i % s.size());
        };
        tunes.push_back(taggedTone(20, turn(english), turn(japanese)));
    }
    writeFile(rom, makeRom(readFile(LUTEBOX_GBA_PATH), tunes));
    double page = 0, list = 0, page_menu = 0, list_menu = 0, underruns = 0;
    for (auto _ : state) {
        Emulator emu(rom);
        std::filesystem::remove(rom);
        emu.run(10);
        emu.run(1, 1);  // A: play
        emu.run(3);
        for (int i = 0; i < 11; ++i) {
            double& peak = i < 7 ? page : list;
            double& menu_peak = i < 7 ? page_menu : list_menu;
            emu.run(1, 0x80);  // Down
            double menu = emu.status(kMenuCycles);
            for (int f = 0; f < 4; ++f) {
                emu.run(1);
                peak = std::max(peak, static_cast<double>(emu.status(kCyclesLast)));
                menu += emu.status(kMenuCycles);
            }
            menu_peak = std::max(menu_peak, menu);
        }
        underruns = emu.status(kUnderruns);
    }
    state.counters["redraw_page_max_pct"] = 100.0 * page / kFrameCycles;
    state.counters["redraw_list_max_pct"] = 100.0 * list / kFrameCycles;
    state.counters["redraw_page_menu_pct"] = 100.0 * page_menu / kFrameCycles;
    state.counters["redraw_list_menu_pct"] = 100.0 * list_menu / kFrameCycles;
    state.counters["underruns"] = underruns;
}
void BM_MenuRedrawLatin(benchmark::State& state) {
    measureRedraw(state, u"Theme of the Seventh Castle", u"");
}
void BM_MenuRedrawKanji(benchmark::State& state) {
    measureRedraw(state, u"",
                  u"\u4EA4\u97FF\u7D44\u66F2\u300C\u7ADC\u306E\u4F1D\u8AAC\u300D"
                  u"\u3088\u308A\u5E8F\u66F2\u3068\u611B\u306E\u4E3B\u984C\u3001"
                  u"\u305D\u3057\u3066\u6700\u5F8C\u306E\u6226");
}
BENCHMARK(BM_MenuRedrawLatin)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuRedrawKanji)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TypicalNightmode(benchmark::State& state) {
    measure(state, nightmode(20), 20);
}
void BM_StressDmg1000(benchmark::State& state) {
    measure(state, dmgStress(10), 10);
}
void BM_StressSn1000(benchmark::State& state) {
    measure(state, snStress(10), 10);
}

// The cost of seeking in a 10-minute tune: Right 58 times (each runs 10 s of commands on from
// where the tune is), then Left at 9:40, which runs from the point the player remembered at 9:30.
// A seek's replay runs in slices over the main loop's frames, the menu and the keys going on
// meanwhile. Counters: seek_forward_ms, the longest frame while seeking forward (the whole seek
// when it ran inside one frame); seek_back_ms, from the press of Left until the tune plays again;
// seek_back_frame_ms, the longest frame of that.
void measureSeek(benchmark::State& state, const Bytes& tune) {
    if (tune.empty()) {
        state.SkipWithError("tune not available (gbsplay and its examples are needed)");
        return;
    }
    const std::string rom =
        (std::filesystem::temp_directory_path() / "player_seek_bench.gba").string();
    writeFile(rom, makeRom(readFile(LUTEBOX_GBA_PATH), {tune}));
    const uint32_t kRight = 0x10, kLeft = 0x20;
    double forward = 0, back = 0, from = 0, back_frame = 0;
    for (auto _ : state) {
        Emulator emu(rom);
        std::filesystem::remove(rom);
        emu.run(10);
        emu.run(1, 1);  // A: play
        emu.run(3);
        for (int i = 0; i < 58; ++i) {
            emu.run(1, kRight);
            emu.run(2);
        }
        forward = emu.status(kCyclesMax);
        from = emu.status(kPosition) / 44100.0;
        emu.run(1, kLeft);
        const double target = emu.status(kPosition);
        int frames = 1;
        // The position stands at the target until the tune plays again from there.
        for (; frames < 600 && emu.status(kPosition) < target + 0.05 * 44100; ++frames) {
            emu.run(1);
            back_frame = std::max(back_frame, static_cast<double>(emu.status(kCyclesLast)));
        }
        back = frames * kFrameCycles;
    }
    state.counters["seek_forward_ms"] = 1000.0 * forward / 16777216.0;
    state.counters["seek_back_ms"] = 1000.0 * back / 16777216.0;
    state.counters["seek_back_frame_ms"] = 1000.0 * back_frame / 16777216.0;
    state.counters["seek_back_from_s"] = from;
}

void BM_SeekTenMinutes(benchmark::State& state, SoftChip chip, bool withDmg) {
    measureSeek(state, typicalTune(chip, 600, withDmg));
}
void BM_SeekTenMinutesNightmode(benchmark::State& state) {
    measureSeek(state, nightmode(600));
}
// A dense Mega Drive tune: 0x8n drums at 22 kHz beside five FM channels and the SN76489.
void BM_SeekTenMinutesMegaDrivePcm(benchmark::State& state) {
    measureSeek(state, e2e::PcmDrumSeekTune(600.0));
}
BENCHMARK_CAPTURE(BM_SeekTenMinutes, Sn76489, SoftChip::Sn76489, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeekTenMinutes, NesApuDpcm, SoftChip::NesApu, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeekTenMinutes, DmgAndAy8910, SoftChip::Ay8910, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekTenMinutesNightmode)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekTenMinutesMegaDrivePcm)->Iterations(1)->Unit(benchmark::kMillisecond);

// Each software chip at the engine's rate: a typical tune and 1,000 writes a frame; and the Game
// Boy channels beside an AY.
void BM_TypicalSoft(benchmark::State& state, SoftChip chip, bool withDmg) {
    measure(state, typicalTune(chip, 10, withDmg), 10);
}
void BM_StressSoft(benchmark::State& state, SoftChip chip) {
    measure(state, stressTune(chip, 10), 10);
}
BENCHMARK_CAPTURE(BM_TypicalSoft, Sn76489, SoftChip::Sn76489, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypicalSoft, Ay8910, SoftChip::Ay8910, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypicalSoft, NesApuDpcm, SoftChip::NesApu, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypicalSoft, Scc, SoftChip::Scc, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypicalSoft, Ym2151, SoftChip::Ym2151, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypicalSoft, Ym2413, SoftChip::Ym2413, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypicalSoft, Ym2413Rhythm, SoftChip::Ym2413Rhythm, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypicalSoft, DmgAndAy8910, SoftChip::Ay8910, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypicalSoft, DmgAndNesApuDpcm, SoftChip::NesApu, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StressSoft, Ay8910, SoftChip::Ay8910)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StressSoft, NesApu, SoftChip::NesApu)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StressSoft, Scc, SoftChip::Scc)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StressSoft, Ym2151, SoftChip::Ym2151)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StressSoft, Ym2413, SoftChip::Ym2413)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// One and two of every PSG chip, all playing at once: the rate the player picks for them, and
// the busiest frame there against the budget the pick aims at (90 %).
void BM_TypicalEveryChip(benchmark::State& state, bool twice) {
    measure(state, everyChipTune(10, twice), 10);
}
BENCHMARK_CAPTURE(BM_TypicalEveryChip, Once, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypicalEveryChip, Twice, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypicalNightmode)->Iterations(1)->Unit(benchmark::kMillisecond);

// The cost patterns of real heavy tunes (tests/e2e/cost_patterns.h), 30 s each.
void BM_CostPattern(benchmark::State& state, std::vector<uint8_t> (*tune)(double)) {
    measure(state, tune(30.0), 30);
}
BENCHMARK_CAPTURE(BM_CostPattern, InstrumentBurst, e2e::InstrumentBurstTune)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CostPattern, PcmDrumSeeks, e2e::PcmDrumSeekTune)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CostPattern, DacStreamSixFm, e2e::DacStreamSixFmTune)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CostPattern, OpmKeyOnBurst, e2e::OpmKeyOnBurstTune)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A dense Mega Drive tune: YM2612 and SN76489, with and without DAC drums on channel 6.
void BM_MegaDrive(benchmark::State& state, bool dac) {
    measure(state, megaDriveTune(10, dac), 10);
}
BENCHMARK_CAPTURE(BM_MegaDrive, SixFmChannels, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MegaDrive, FiveFmChannelsAndDacDrums, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// The same drums read from a data block by 0x8n commands.
void BM_MegaDrivePcm(benchmark::State& state) {
    measure(state, megaDriveTune(10, DacFeed::PcmCommands), 10);
}
BENCHMARK(BM_MegaDrivePcm)->Iterations(1)->Unit(benchmark::kMillisecond);
// The DAC fed by a stream at 8 and 16 kHz beside five FM channels and the SN76489: its levels
// per buffer against rendering every chip up to each write.
void BM_MegaDriveStream(benchmark::State& state) {
    measure(state, megaDriveStreamTune(10, static_cast<uint32_t>(state.range(0)), state.range(1)),
            10);
}
BENCHMARK(BM_MegaDriveStream)
    ->ArgNames({"hz", "split"})
    ->Args({8000, 0})
    ->Args({8000, 1})
    ->Args({16000, 0})
    ->Args({16000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_Ym2612Alone(benchmark::State& state) {
    measure(state, megaDriveTune(10, false, false), 10);
}
BENCHMARK(BM_Ym2612Alone)->Iterations(1)->Unit(benchmark::kMillisecond);

// The OPN family beside the YM2612: every FM channel and the SSG sounding.
void BM_Opn(benchmark::State& state, OpnChip chip) {
    measure(state, opnTune(10, chip), 10);
}
BENCHMARK_CAPTURE(BM_Opn, Ym2203, OpnChip::Ym2203)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Opn, Ym2608, OpnChip::Ym2608)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Opn, Ym2610, OpnChip::Ym2610)->Iterations(1)->Unit(benchmark::kMillisecond);

// An FM chip beside PSG chips, as in an MSX with its sound cartridges or a Master System with
// its FM unit.
void BM_Together(benchmark::State& state, std::initializer_list<SoftChip> chips) {
    measure(state, togetherTune(10, chips), 10);
}
BENCHMARK_CAPTURE(BM_Together, Ym2413Ay8910Scc, {SoftChip::Ym2413, SoftChip::Ay8910, SoftChip::Scc})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Together, Ym2413Sn76489, {SoftChip::Ym2413, SoftChip::Sn76489})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StressDmg1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StressSn1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
