// Saves a picture of the player's menu from the emulator's frame buffer, for the README:
// boots the ROM, plays the first tune for about three seconds, moves the cursor down once.
// usage: player_screenshot <rom.gba> <out.png>
#include <zlib.h>

#include <cstdio>
#include <exception>
#include <string>

#include "player_emulator.h"

namespace {

using lutebox_bench::Bytes;

void chunk(Bytes& png, const char* type, const Bytes& body) {
    Bytes data(type, type + 4);
    data.insert(data.end(), body.begin(), body.end());
    uint32_t n = static_cast<uint32_t>(body.size());
    for (int i = 3; i >= 0; --i)
        png.push_back(static_cast<uint8_t>(n >> (8 * i)));
    png.insert(png.end(), data.begin(), data.end());
    uint32_t crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    for (int i = 3; i >= 0; --i)
        png.push_back(static_cast<uint8_t>(crc >> (8 * i)));
}

// An RGB PNG, every pixel doubled in both directions.
Bytes png(const Bytes& rgb, uint32_t w, uint32_t h) {
    const uint32_t s = 2;
    Bytes raw;
    for (uint32_t y = 0; y < h * s; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < w * s; ++x) {
            const uint8_t* p = &rgb[((y / s) * w + x / s) * 3];
            raw.insert(raw.end(), p, p + 3);
        }
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes z(size);
    compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
    z.resize(size);
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr(13, 0);
    for (int i = 0; i < 4; ++i) {
        ihdr[3 - i] = static_cast<uint8_t>((w * s) >> (8 * i));
        ihdr[7 - i] = static_cast<uint8_t>((h * s) >> (8 * i));
    }
    ihdr[8] = 8;  // bits per channel
    ihdr[9] = 2;  // RGB
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: player_screenshot <rom.gba> <out.png>\n");
        return 1;
    }
    try {
        lutebox_bench::Emulator emu(argv[1]);
        emu.run(10);
        emu.run(1, 0x001);  // A
        emu.run(200);
        emu.run(1, 0x080);  // Down
        emu.run(2);
        lutebox_bench::writeFile(argv[2], png(emu.rgb(), 240, 160));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "player_screenshot: %s\n", e.what());
        return 1;
    }
    return 0;
}
