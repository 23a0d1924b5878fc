#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VgmWriter.h"

namespace e2e {

// A note the test tunes play, as the file has it: when it starts, how long it sounds, and its
// pitch (0 for noise, which is checked for its start and its energy only).
struct ExpectedNote {
    std::string voice;
    double start = 0.0;
    double seconds = 0.0;
    double hz = 0.0;
};

struct TestTune {
    std::vector<std::uint8_t> vgm;
    std::vector<ExpectedNote> notes;
    double seconds = 0.0;
};

// Game Boy tune: two notes on each square channel, three on the wave channel (the third after
// the wave RAM is rewritten with a waveform of two periods, which doubles the pitch) and two
// noise bursts, one after the other with quiet between them.
TestTune DmgTestTune();

// SN76489 tune: notes on the three tone channels, two noise bursts, and a last note with the
// Game Gear stereo byte sending tone 0 to the left only.
TestTune Sn76489TestTune();

// AY-3-8910 (chip type 0x00) or YM2149 (0x10) tune: notes on the three tone channels, then a
// noise burst on channel C.
TestTune Ay8910TestTune(std::uint8_t chipType);

// NES APU tune: notes on both pulses and the triangle, a noise burst, and a DPCM sample from a
// data block (a triangle wave of 64 bits a period).
TestTune NesApuTestTune();

// A NES tune as rips of NSF tunes write it: the APU as the NSF player left it (no write to
// $4015 ever, the channels taken to be on), the frame counter in its 5-step mode, and notes
// whose lengths load the length counters: pulse 1, pulse 2 and the triangle in turn, 16 notes
// over 6 seconds.
TestTune NesRipTestTune();

// SCC tune: a note on each of the five channels, each with its own waveform (the fourth and
// fifth share theirs on this chip).
TestTune SccTestTune();

// YM2151 tune: a note on each of the first seven channels, each in another of the connections
// 0-6 with its modulators gentle enough that the fundamental leads, then a noise burst from
// channel 8's last operator.
TestTune Ym2151TestTune();
// MSX FM tune: sine notes (the user instrument) on five YM2413 channels, one AY-3-8910 note
// among them when `withAy`, then snare and hi-hat at once in rhythm mode.
TestTune Ym2413TestTune(bool withAy);
// Mega Drive tune (YM2612 and SN76489): a note on each of FM channels 1-5, drum hits through
// the DAC (bytes written to 0x2A, 5.5 kHz, in place of channel 6), an SN76489 note, then channel
// 6 as FM once the DAC is off.
TestTune MegaDriveTestTune();
// OPN tunes: a note on each FM channel (the YM2203's three, the YM2610's four), a tone on each
// of the SSG's three, and one more FM note.
TestTune Ym2203TestTune();
TestTune Ym2610TestTune();

// Every chip in one tune, one after the other: SN76489 tone 0, Game Boy square 1, AY tone A,
// NES pulse 1, SCC channel 2; `repeatAfter` seconds later (0: never) the same notes again.
// Mega Drive tune whose drums are PCM from data blocks through the YM2612's DAC: one played by
// 0x8n commands (a byte every 5 samples), one by a DAC stream at 11,025 Hz (0x93), one by a
// stream's fast start of a block (0x95), with an SN76489 note between them.
TestTune Ym2612PcmTestTune();

// `fmChannels` YM2612 channels playing new notes eight times a second while a DAC stream loops
// 80 ms of noise at `hz` writes a second: a stream's cost per buffer beside the FM's.
std::vector<std::uint8_t> Ym2612StreamTune(int fmChannels, std::uint32_t hz, double seconds);

// A dense Mega Drive tune: five YM2612 channels (four operators each, the algorithms mixed,
// feedback, the LFO on) and the SN76489's three tones playing new notes eight times a second, and
// drum hits through the DAC written byte by byte to 0x2A (a byte every 4 tune samples, 11 kHz) for
// 80 ms of every 125.
std::vector<std::uint8_t> Ym2612DacDrumsTune(double seconds);

TestTune MixedTestTune(double repeatAfter = 0.0);

// The busiest tune the player keeps up with in every frame: the SCC's five channels and the Game
// Boy's four all sounding, every pitch written again 60 times a second; about half of each frame
// goes to its sound. (Adding a third chip to it, the player already falls behind by itself.)
TestTune BusyTune(double seconds);

// One steady square-wave note of `hz` for `seconds` (Game Boy), with a GD3 tag.
TestTune SteadyToneTune(double hz, double seconds, const Gd3Tag& tag);

}  // namespace e2e
