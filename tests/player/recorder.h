// Test doubles for the player core: a VGM output and a sound port that record every call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include "dmg.h"
#include "vgm.h"
}

struct Event {
    // 'g' Game Boy write, 'v' volume, 'b' data block (reg: type + 0x100 for the second chip,
    // value: size); a software chip's write by its letters in chips.def (first and second
    // chip): 's'/'S' SN76489 (reg: port), the others reg: port * 256 + register ('a' AY,
    // 'n' NES APU, 'k' SCC, 'f' YM2612, 'y' YM2151, 'l' YM2413, 'o' YM2203, 'p' YM2608,
    // 'q' YM2610).
    char kind;
    unsigned reg;
    unsigned value;
    uint32_t time;
    bool operator==(const Event&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << e.kind << "(" << std::hex << e.reg << "," << e.value << std::dec << ")@" << e.time;
}

struct VgmRecorder {
    vgm_player* player = nullptr;
    std::vector<Event> events;

    vgm_output output() {
        vgm_output out{};
        out.ctx = this;
        out.write_dmg = [](void* c, uint8_t r, uint8_t v) { self(c)->add('g', r, v); };
        out.write_chip = [](void* c, uint8_t chip, uint8_t port, uint8_t reg, uint8_t v) {
            self(c)->add(vgm_row_of(chip)->letters[chip & 1u],
                         chip <= VGM_SN76489_2 ? port : port * 256u + reg, v);
        };
        out.data_block = [](void* c, uint8_t type, int second, const uint8_t*, uint32_t size) {
            self(c)->add('b', type + (second ? 0x100u : 0u), size);
        };
        out.set_volume = [](void* c, uint16_t v) { self(c)->add('v', 0, v); };
        return out;
    }
    std::vector<Event> writes() const {
        std::vector<Event> w;
        for (const Event& e : events)
            if (e.kind != 'v')
                w.push_back(e);
        return w;
    }

  private:
    static VgmRecorder* self(void* c) { return static_cast<VgmRecorder*>(c); }
    void add(char kind, unsigned reg, unsigned value) {
        events.push_back({kind, reg, value, player ? player->due : 0});
    }
};

struct RegisterWrite {
    unsigned reg;
    unsigned value;
    bool operator==(const RegisterWrite&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const RegisterWrite& w) {
    return os << std::hex << "[0x" << w.reg << "]=0x" << w.value << std::dec;
}

struct PortRecorder {
    std::vector<RegisterWrite> writes;
    sound_port port() {
        sound_port p{};
        p.ctx = this;
        p.write8 = [](void* c, uint16_t r, uint8_t v) {
            static_cast<PortRecorder*>(c)->writes.push_back({r, v});
        };
        return p;
    }
    // The last value written to a register, or -1.
    int last(unsigned reg) const {
        for (auto it = writes.rbegin(); it != writes.rend(); ++it)
            if (it->reg == reg)
                return static_cast<int>(it->value);
        return -1;
    }
};
