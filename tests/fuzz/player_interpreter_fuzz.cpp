// libFuzzer target for the player's VGM interpreter: the input is a tune's command bytes behind
// a header that names an SN76489, two YM2612s and the other OPN chips, so that every input
// reaches the commands (PCM bank, 0x8n and 0xE0, the DAC streams among them). Whatever the
// bytes, the interpreter must not read outside the tune, crash or hang, must run at most its
// budget per call, and must hand the writes out in time order.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" {
#include "vgm.h"
}

namespace {

struct Seen {
    vgm_player player;
    uint32_t last = 0;
};

void onWrite(void* ctx, uint8_t, uint8_t, uint8_t, uint8_t) {
    Seen& s = *static_cast<Seen*>(ctx);
    if (s.player.due < s.last) {
        std::abort();  // a write earlier than the one before
    }
    s.last = s.player.due;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const uint32_t kStart = 0x100;
    if (size == 0) {
        return 0;  // no command for the loop point to lie at
    }
    std::vector<uint8_t> tune(kStart + size);
    tune[0] = 'V', tune[1] = 'g', tune[2] = 'm', tune[3] = ' ';
    put32(tune, 0x04, static_cast<uint32_t>(tune.size() - 4));
    put32(tune, 0x08, 0x161);
    put32(tune, 0x0C, 3579545);
    put32(tune, 0x1C, kStart + static_cast<uint32_t>(size / 2) - 0x1C);  // a loop point
    put32(tune, 0x18, 1000);
    put32(tune, 0x20, 1000);
    put32(tune, 0x34, kStart - 0x34);
    std::copy(data, data + size, tune.begin() + kStart);

    vgm_info info;
    if (vgm_read_info(tune.data(), static_cast<uint32_t>(tune.size()), &info) != 0) {
        std::abort();
    }
    info.chips |= VGM_HAS(VGM_YM2612) | VGM_HAS(VGM_YM2612_2) | VGM_HAS(VGM_YM2203) |
                  VGM_HAS(VGM_YM2608) | VGM_HAS(VGM_YM2610);
    info.needs = 0;
    Seen seen;
    vgm_output out{};
    out.ctx = &seen;
    out.write_chip = onWrite;
    vgm_start(&seen.player, tune.data(), &info, &out);
    const uint32_t kBudget = 384;
    for (int call = 0; call < 20000 && vgm_active(&seen.player); ++call) {
        if (vgm_advance(&seen.player, 304, kBudget) > kBudget) {
            std::abort();
        }
    }
    return 0;
}
