// Generated tunes that spend the player's CPU the way real tunes of the heavy families do,
// each for `seconds`: the e2e tests play them for missed buffers and the position's drift, and
// player_cpu_bench reports what they cost and at which rates they play.
#pragma once

#include <cstdint>
#include <vector>

namespace e2e {

// Mega Drive (YM2612 + SN76489): new notes on all six FM channels eight times a second, and
// every half second each channel's whole instrument written again in the same sample as its
// note (180 writes at once), as a driver loads its voices at a pattern's start.
std::vector<std::uint8_t> InstrumentBurstTune(double seconds);

// Mega Drive drums from a data block: every eighth of a second a 0xE0 seek to one of two drums
// and 80 ms of 0x8n writes a byte every 2 tune samples (22 kHz), beside five dense FM channels
// and the SN76489's tones.
std::vector<std::uint8_t> PcmDrumSeekTune(double seconds);

// A DAC stream at 22,050 writes a second looping beside six dense FM channels with new notes
// eight times a second and the SN76489's tones.
std::vector<std::uint8_t> DacStreamSixFmTune(double seconds);

// YM2151: eight channels of four sounding operators (connections mixed, the LFO's vibrato and
// tremolo on) keyed on together eight times a second, every key on of the eight in one sample,
// and every second all eight instruments written again in that sample.
std::vector<std::uint8_t> OpmKeyOnBurstTune(double seconds);

}  // namespace e2e
