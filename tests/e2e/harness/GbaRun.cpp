#include "GbaRun.h"

#include <mgba-util/vfs.h>
#include <mgba/core/blip_buf.h>
#include <mgba/core/config.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>

namespace e2e {
namespace {

// Room for several frames of samples; the buffers are drained after every frame.
constexpr std::size_t kBlipCapacity = 8192;

// libmgba logs every BIOS call to the standard output; the tests' own output stays readable.
void ignoreLog(mLogger*, int, mLogLevel, const char*, va_list) {}
mLogger quietLogger = {ignoreLog, nullptr};

// The mixer's output for the bias: (sample - bias) * volume * 3 / 16, the sample held to the
// 10 bits 0..0x3FF; libmgba's master volume is 0x100.
constexpr int kMixerVolume = 0x100;
int mixerOutput(int biased, int bias) {
    return ((biased - bias) * kMixerVolume * 3) >> 4;
}

}  // namespace

// libmgba hands every mixer sample to the stream before resampling; the tap passes it on.
struct GbaRun::MixerTap {
    mAVStream stream{};
    GbaRun* run = nullptr;
};

GbaRun::GbaRun(const std::string& romPath)
    : video_(static_cast<std::size_t>(kWidth) * kHeight), scratch_(kBlipCapacity) {
    mLogSetDefaultLogger(&quietLogger);
    core_ = mCoreFind(romPath.c_str());
    if (core_ == nullptr) {
        throw std::runtime_error("libmgba does not recognise " + romPath);
    }
    if (!core_->init(core_)) {
        core_ = nullptr;
        throw std::runtime_error("libmgba could not start a core for " + romPath);
    }
    // Without a configuration the core's reset reads options from a null table.
    mCoreInitConfig(core_, nullptr);
    configInitialised_ = true;
    core_->setVideoBuffer(core_, reinterpret_cast<color_t*>(video_.data()), kWidth);
    if (!mCoreLoadFile(core_, romPath.c_str())) {
        mCoreConfigDeinit(&core_->config);
        core_->deinit(core_);
        core_ = nullptr;
        throw std::runtime_error("libmgba could not load " + romPath);
    }
    // The save memory lives in a memory file of ours, so that its bytes can be read after a
    // run and given to the next one. The core owns and closes it.
    save_ = VFileMemChunk(nullptr, 0);
    if (save_ == nullptr || !core_->loadSave(core_, save_)) {
        throw std::runtime_error("libmgba took no save memory for " + romPath);
    }
    core_->reset(core_);
    core_->setAudioBufferSize(core_, kBlipCapacity);
    const double clock = core_->frequency(core_);
    blip_set_rates(core_->getAudioChannel(core_, 0), clock, kRate);
    blip_set_rates(core_->getAudioChannel(core_, 1), clock, kRate);
    tap_ = std::make_unique<MixerTap>();
    tap_->run = this;
    tap_->stream.postAudioFrame = [](mAVStream* stream, std::int16_t left, std::int16_t right) {
        reinterpret_cast<MixerTap*>(stream)->run->countMixerSample(left, right);
    };
    core_->setAVStream(core_, &tap_->stream);
}

void GbaRun::countMixerSample(std::int16_t left, std::int16_t right) {
    const int bias = static_cast<int>(core_->busRead16(core_, 0x04000088) & 0x3FE);
    const int high = mixerOutput(0x3FF, bias);
    const int low = mixerOutput(0, bias);
    for (int sample : {int{left}, int{right}}) {
        ++mixerSamples_;
        if (sample >= high || sample <= low) {
            ++railSamples_;
        }
        const double share = sample >= 0 ? double(sample) / high : double(sample) / low;
        peak_ = std::max(peak_, share);
    }
}

double GbaRun::railShare() const {
    return mixerSamples_ == 0 ? 0.0 : double(railSamples_) / double(mixerSamples_);
}

double GbaRun::peakShare() const {
    return peak_;
}

void GbaRun::clearMixerCount() {
    mixerSamples_ = 0;
    railSamples_ = 0;
    peak_ = 0.0;
}

GbaRun::~GbaRun() {
    if (core_ != nullptr) {
        core_->setAVStream(core_, nullptr);
        core_->unloadROM(core_);
        if (configInitialised_) {
            mCoreConfigDeinit(&core_->config);
        }
        core_->deinit(core_);
    }
}

void GbaRun::runFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        core_->runFrame(core_);
        ++frame_;
        drainAudio();
    }
}

void GbaRun::drainAudio() {
    blip_t* channels[2] = {core_->getAudioChannel(core_, 0), core_->getAudioChannel(core_, 1)};
    std::vector<float>* targets[2] = {&left_, &right_};
    int available = blip_samples_avail(channels[0]);
    if (blip_samples_avail(channels[1]) < available) {
        available = blip_samples_avail(channels[1]);
    }
    for (int ch = 0; ch < 2; ++ch) {
        int got = blip_read_samples(channels[ch], scratch_.data(), available, 0);
        for (int i = 0; i < got; ++i) {
            targets[ch]->push_back(scratch_[i] / 32768.0f);
        }
    }
}

void GbaRun::press(std::uint32_t keys) {
    core_->setKeys(core_, keys);
    runFrames(3);
    core_->setKeys(core_, 0);
    runFrames(2);
}

void GbaRun::hold(std::uint32_t keys) {
    core_->setKeys(core_, keys);
}

bool GbaRun::waitForPlayer(int limit) {
    const bool ready = runUntil(
        [](const PlayerStatus& s) { return s.magic == PlayerStatus::kMagic && s.tuneCount > 0; },
        limit);
    // The status block may be filled in before the player's first look at the keys.
    runFrames(2);
    return ready;
}

std::uint32_t GbaRun::read32(std::uint32_t address) const {
    return core_->busRead32(core_, address);
}

std::vector<std::uint8_t> GbaRun::saveData() const {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(save_->size(save_)));
    save_->seek(save_, 0, SEEK_SET);
    if (!bytes.empty() &&
        save_->read(save_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("the save memory could not be read");
    }
    return bytes;
}

void GbaRun::restoreSave(const std::vector<std::uint8_t>& bytes) {
    if (frame_ != 0) {
        throw std::logic_error("restoreSave comes before the first frame");
    }
    save_->seek(save_, 0, SEEK_SET);
    if (save_->write(save_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("the save memory could not be written");
    }
}

PlayerStatus GbaRun::status() const {
#define STATUS_FIELD(field) read32(STATUS_ADDRESS + offsetof(status_block, field))
    PlayerStatus s;
    s.magic = STATUS_FIELD(magic);
    s.state = STATUS_FIELD(state);
    s.tune = STATUS_FIELD(tune);
    s.tuneCount = STATUS_FIELD(count);
    s.position = STATUS_FIELD(position);
    s.cyclesLastFrame = STATUS_FIELD(cycles_last);
    s.cyclesMax = STATUS_FIELD(cycles_max);
    s.frames = STATUS_FIELD(frames);
    s.underruns = STATUS_FIELD(underruns);
    s.mode = STATUS_FIELD(mode);
    s.asleep = STATUS_FIELD(asleep);
    s.meterVoices = STATUS_FIELD(meter_voices);
    s.meterSum = STATUS_FIELD(meter_sum);
    s.meterCycles = STATUS_FIELD(meter_cycles);
    s.language = STATUS_FIELD(language);
    s.scrollCycles = STATUS_FIELD(scroll_cycles);
    s.rate = STATUS_FIELD(rate);
    s.menuCycles = STATUS_FIELD(menu_cycles);
#undef STATUS_FIELD
    return s;
}

Picture GbaRun::screen() const {
    Picture p;
    p.width = kWidth;
    p.height = kHeight;
    p.rgb.reserve(video_.size() * 3);
    // libmgba's 32-bit colour keeps red in the lowest byte.
    for (std::uint32_t pixel : video_) {
        p.rgb.push_back(static_cast<std::uint8_t>(pixel));
        p.rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
        p.rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
    }
    return p;
}

std::vector<float> GbaRun::mono(std::size_t from) const {
    std::vector<float> out;
    for (std::size_t i = from; i < left_.size(); ++i) {
        out.push_back(0.5f * (left_[i] + right_[i]));
    }
    return out;
}

}  // namespace e2e
