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

// One steady square-wave note of `hz` for `seconds` (Game Boy), with a GD3 tag.
TestTune SteadyToneTune(double hz, double seconds, const Gd3Tag& tag);

}  // namespace e2e
