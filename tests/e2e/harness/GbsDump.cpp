#include "GbsDump.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "VgmWriter.h"

namespace e2e {
namespace {

bool isSoundRegister(unsigned address) {
    return address >= 0xFF10 && address <= 0xFF3F;
}

}  // namespace

std::vector<std::uint8_t> GbsDumpToVgm(const std::string& dumpText, double seconds,
                                       const std::function<bool(std::uint16_t)>& drop) {
    VgmWriter vgm = VgmWriter::GameBoy();
    // Sound on first: the registers ignore writes while the sound circuit is off.
    vgm.gbWrite(0xFF26, 0x80);
    std::istringstream lines(dumpText);
    std::string line;
    bool playing = false;
    std::uint64_t cycles = 0;
    std::uint32_t written = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("subsong", 0) == 0) {
            playing = true;
            continue;
        }
        unsigned delta = 0, address = 0, value = 0;
        char tail = 0;
        if (std::sscanf(line.c_str(), "%x %x=%x%c", &delta, &address, &value, &tail) != 3) {
            if (line.find_first_not_of(" \t\r") == std::string::npos ||
                line.find('=') == std::string::npos) {
                continue;  // blank lines and the plugin's remarks
            }
            throw std::runtime_error("unreadable register write: " + line);
        }
        if (!isSoundRegister(address) || (drop && drop(static_cast<std::uint16_t>(address)))) {
            cycles += playing ? delta : 0;
            continue;
        }
        if (!playing) {
            // The power-on state: NR52 is already set, and no channel is triggered by it.
            if (address == 0xFF26) {
                continue;
            }
            const bool trigger =
                address == 0xFF14 || address == 0xFF19 || address == 0xFF1E || address == 0xFF23;
            vgm.gbWrite(static_cast<std::uint16_t>(address),
                        static_cast<std::uint8_t>(trigger ? value & 0x7F : value));
            continue;
        }
        cycles += delta;
        const auto due = static_cast<std::uint32_t>(cycles * kVgmRate / kGbDmgClock);
        if (due > written) {
            vgm.wait(due - written);
            written = due;
        }
        vgm.gbWrite(static_cast<std::uint16_t>(address), static_cast<std::uint8_t>(value));
    }
    const auto end = static_cast<std::uint32_t>(seconds * kVgmRate);
    if (end > written) {
        vgm.wait(end - written);
    }
    return vgm.bytes();
}

}  // namespace e2e
