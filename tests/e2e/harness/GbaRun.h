#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gba/status.h"

struct mCore;
struct VFile;

namespace e2e {

// GBA keys as bits of the mask that mGBA takes.
enum Key : std::uint32_t {
    kKeyA = 1u << 0,
    kKeyB = 1u << 1,
    kKeySelect = 1u << 2,
    kKeyStart = 1u << 3,
    kKeyRight = 1u << 4,
    kKeyLeft = 1u << 5,
    kKeyUp = 1u << 6,
    kKeyDown = 1u << 7,
    kKeyR = 1u << 8,
    kKeyL = 1u << 9,
};

// The player's status block in EWRAM (status_block in gba/status.h), read field by field at the
// places the player's own header gives them, under the tests' names.
struct PlayerStatus {
    static constexpr std::uint32_t kAddress = STATUS_ADDRESS;
    static constexpr std::uint32_t kMagic = STATUS_MAGIC;  // "LBOX"
    enum State : std::uint32_t { kStopped = 0, kPlaying = 1, kPaused = 2 };

    std::uint32_t magic = 0;
    std::uint32_t state = 0;
    std::uint32_t tune = 0;
    std::uint32_t tuneCount = 0;
    std::uint32_t position = 0;  // in samples of the 44,100 Hz clock
    std::uint32_t cyclesLastFrame = 0;
    std::uint32_t cyclesMax = 0;
    std::uint32_t frames = 0;
    std::uint32_t underruns = 0;  // Direct Sound buffers not ready in time
    enum Mode : std::uint32_t { kPlayAll = 0, kRepeatOne = 1, kRepeatAll = 2, kShuffle = 3 };
    std::uint32_t mode = 0;
    std::uint32_t asleep = 0;       // 1 while the console is in its Stop state
    std::uint32_t meterVoices = 0;  // voices the level meters show; 0 when stopped
    std::uint32_t meterSum = 0;     // the sum of their levels, 0 .. 15 each
    std::uint32_t meterCycles = 0;  // CPU cycles the meters took in the last frame
    enum Language : std::uint32_t { kEnglishFirst = 0, kJapaneseFirst = 1 };
    std::uint32_t language = 0;      // the titles' language shown first
    std::uint32_t scrollCycles = 0;  // CPU cycles a long title's scrolling took in the last frame
    std::uint32_t rate = 0;  // the software chips' output rate in Hz, 0 stopped or without them
    std::uint32_t menuCycles = 0;  // CPU cycles the menu's redraw took in the last frame
};

// An 8-bit RGB picture, row by row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// One ROM running headless in libmgba: frames are stepped by the caller, every sample the
// console plays is kept (left and right at kRate), and keys are pressed on given frames.
// libmgba is deterministic, so a run is the same every time.
class GbaRun {
  public:
    static constexpr int kRate = 44100;
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 160;

    // Loads and resets the ROM; throws std::runtime_error when libmgba refuses it.
    explicit GbaRun(const std::string& romPath);
    ~GbaRun();
    GbaRun(const GbaRun&) = delete;
    GbaRun& operator=(const GbaRun&) = delete;

    void runFrames(int frames);
    // Holds `keys` for three frames, then releases them for two: the player reads keys once
    // a frame and acts on a key that is newly down.
    void press(std::uint32_t keys);
    // Holds `keys` down (0: none) through the frames run from now on, until the next call.
    void hold(std::uint32_t keys);
    // Runs frames until the status block carries the player's magic and a tune count, and two
    // frames more; false when that takes more than `limit` frames.
    bool waitForPlayer(int limit = 120);
    // Runs until pred(status) holds; false after `limit` frames.
    template <typename Pred>
    bool runUntil(Pred pred, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (pred(status())) {
                return true;
            }
            runFrames(1);
        }
        return pred(status());
    }

    // The cartridge's battery-backed save memory as the ROM has left it (empty when the ROM
    // has not used it), and the same bytes given to a fresh run before its first frame, as a
    // battery keeps them across a power cycle.
    std::vector<std::uint8_t> saveData() const;
    void restoreSave(const std::vector<std::uint8_t>& bytes);

    PlayerStatus status() const;
    std::uint32_t read32(std::uint32_t address) const;
    Picture screen() const;

    // The share of the mixer's own samples (before resampling, at its rate) that sit at one of
    // its rails, the limits of its 10-bit output around SOUNDBIAS, where a louder sound clips;
    // and their peak distance from the bias as a share of the distance to the nearer rail.
    // Counted since the last clearMixerCount().
    double railShare() const;
    double peakShare() const;
    void clearMixerCount();

    int frame() const { return frame_; }
    // Number of stereo samples captured so far: the time axis of left() and right().
    std::size_t samples() const { return left_.size(); }
    const std::vector<float>& left() const { return left_; }
    const std::vector<float>& right() const { return right_; }
    // (left + right) / 2 from sample `from` on.
    std::vector<float> mono(std::size_t from = 0) const;

  private:
    struct MixerTap;
    void drainAudio();
    void countMixerSample(std::int16_t left, std::int16_t right);

    std::unique_ptr<MixerTap> tap_;
    std::uint64_t mixerSamples_ = 0;
    std::uint64_t railSamples_ = 0;
    double peak_ = 0.0;

    mCore* core_ = nullptr;
    VFile* save_ = nullptr;  // owned by the core
    std::vector<std::uint32_t> video_;
    std::vector<float> left_;
    std::vector<float> right_;
    std::vector<std::int16_t> scratch_;
    int frame_ = 0;
    bool configInitialised_ = false;
};

}  // namespace e2e
