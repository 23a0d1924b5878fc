#include "player_emulator.h"

#include <cstddef>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern "C" {
#include <mgba-util/vfs.h>
#include <mgba/core/blip_buf.h>
#include <mgba/core/config.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>
}

#include "gba/status.h"

namespace lutebox_bench {

namespace {

void putU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void silentLog(struct mLogger*, int, enum mLogLevel, const char*, va_list) {}
struct mLogger quietLogger = {silentLog, nullptr};

}  // namespace

Bytes makeRom(const Bytes& player, const std::vector<Bytes>& tunes) {
    const size_t n = tunes.size();
    Bytes archive(32 + 32 * n, 0);
    const char magic[] = "PinEightGBFS\r\n\x1a\n";
    std::copy(magic, magic + 16, archive.begin());
    archive[20] = 32;
    archive[22] = static_cast<uint8_t>(n);
    archive[23] = static_cast<uint8_t>(n >> 8);
    for (size_t i = 0; i < n; ++i) {
        putU32(archive, 32 + 32 * i + 24, static_cast<uint32_t>(tunes[i].size()));
        putU32(archive, 32 + 32 * i + 28, static_cast<uint32_t>(archive.size()));
        archive.insert(archive.end(), tunes[i].begin(), tunes[i].end());
        archive.resize((archive.size() + 15) / 16 * 16, 0);
    }
    putU32(archive, 16, static_cast<uint32_t>(archive.size()));
    Bytes rom = player;
    rom.insert(rom.end(), archive.begin(), archive.end());
    return rom;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes makeVgm(const Bytes& commands, bool dmg, uint32_t total_samples,
              uint32_t loop_offset_in_commands, uint32_t loop_samples) {
    const uint32_t data_start = 0x100;
    Bytes v(data_start, 0);
    v[0] = 'V', v[1] = 'g', v[2] = 'm', v[3] = ' ';
    putU32(v, 0x08, 0x161);
    putU32(v, 0x18, total_samples);
    if (loop_samples != 0) {
        putU32(v, 0x1C, data_start + loop_offset_in_commands - 0x1C);
        putU32(v, 0x20, loop_samples);
    }
    putU32(v, 0x34, data_start - 0x34);
    if (dmg) {
        putU32(v, 0x80, 4194304);
    } else {
        putU32(v, 0x0C, 3579545);
        v[0x28] = 0x09;
        v[0x2A] = 16;
    }
    v.insert(v.end(), commands.begin(), commands.end());
    putU32(v, 0x04, static_cast<uint32_t>(v.size() - 4));
    return v;
}

Emulator::Emulator(const std::string& rom_path) {
    mLogSetDefaultLogger(&quietLogger);
    core_ = mCoreFind(rom_path.c_str());
    if (!core_ || !core_->init(core_))
        throw std::runtime_error("mGBA cannot start " + rom_path);
    mCoreInitConfig(core_, nullptr);
    unsigned w = 0, h = 0;
    core_->desiredVideoDimensions(core_, &w, &h);
    video_.assign(static_cast<size_t>(w) * h, 0);
    core_->setVideoBuffer(core_, reinterpret_cast<color_t*>(video_.data()), w);
    if (!mCoreLoadFile(core_, rom_path.c_str()))
        throw std::runtime_error("mGBA cannot load " + rom_path);
    core_->reset(core_);
    core_->setAudioBufferSize(core_, 2048);
    blip_set_rates(core_->getAudioChannel(core_, 0), core_->frequency(core_), 44100);
    blip_set_rates(core_->getAudioChannel(core_, 1), core_->frequency(core_), 44100);
    audio_.resize(4096);
}

Emulator::~Emulator() {
    if (core_) {
        mCoreConfigDeinit(&core_->config);
        core_->deinit(core_);
    }
}

void Emulator::run(int frames, uint32_t keys) {
    for (int i = 0; i < frames; ++i) {
        core_->setKeys(core_, keys);
        core_->runFrame(core_);
        blip_t* left = core_->getAudioChannel(core_, 0);
        blip_t* right = core_->getAudioChannel(core_, 1);
        while (blip_samples_avail(left) > 0) {
            int n = blip_read_samples(left, audio_.data(), 2048, 1);
            blip_read_samples(right, audio_.data() + 1, n, 1);
            captured_.insert(captured_.end(), audio_.begin(), audio_.begin() + 2 * n);
        }
    }
}

// StatusField numbers the words of the player's status_block: held to the header's layout.
#define STATUS_WORD(field, name) static_assert(offsetof(status_block, name) == 4u * (field))
STATUS_WORD(kMagic, magic);
STATUS_WORD(kState, state);
STATUS_WORD(kTune, tune);
STATUS_WORD(kCount, count);
STATUS_WORD(kPosition, position);
STATUS_WORD(kCyclesLast, cycles_last);
STATUS_WORD(kCyclesMax, cycles_max);
STATUS_WORD(kFrames, frames);
STATUS_WORD(kUnderruns, underruns);
STATUS_WORD(kMode, mode);
STATUS_WORD(kAsleep, asleep);
STATUS_WORD(kMeterVoices, meter_voices);
STATUS_WORD(kMeterSum, meter_sum);
STATUS_WORD(kMeterCycles, meter_cycles);
STATUS_WORD(kLanguage, language);
STATUS_WORD(kScrollCycles, scroll_cycles);
STATUS_WORD(kRate, rate);
STATUS_WORD(kMenuCycles, menu_cycles);
#undef STATUS_WORD

uint32_t Emulator::status(StatusField field) {
    return core_->busRead32(core_, STATUS_ADDRESS + 4u * static_cast<uint32_t>(field));
}

std::vector<int16_t> Emulator::takeAudio() {
    std::vector<int16_t> out;
    out.swap(captured_);
    return out;
}

Bytes Emulator::rgb() const {
    Bytes out;
    out.reserve(video_.size() * 3);
    for (uint32_t px : video_) {
        out.push_back(static_cast<uint8_t>(px));
        out.push_back(static_cast<uint8_t>(px >> 8));
        out.push_back(static_cast<uint8_t>(px >> 16));
    }
    return out;
}

}  // namespace lutebox_bench
