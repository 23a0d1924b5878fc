// The places of the chips' overlays in fast memory: the linked player image against the rule
// the header check follows (overlays.h), which the window's verdict comes from too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "overlays.h"
#include "vgm.h"

namespace {

struct LinkedOverlay {
    overlay_id id;
    bool secondCopy;  // the NES APU's copy for its second place
    std::uint32_t address;
    std::uint32_t size;
};

std::uint32_t U32(const std::vector<char>& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);  // the image and the hosts are little-endian
    return v;
}
std::uint16_t U16(const std::vector<char>& b, std::size_t at) {
    std::uint16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

const char* const kSectionNames[OVERLAY_COUNT] = {
    ".overlay_sn76489", ".overlay_ay8910", ".overlay_nesapu", ".overlay_scc",
    ".overlay_ym2612",  ".overlay_ym2151", ".overlay_ym2413"};
const char* const kNesSecondCopy = ".overlay_nesapu_beside";

// The overlays that hold code in the linked image, read from its ELF section headers.
std::vector<LinkedOverlay> ReadLinkedOverlays() {
    std::ifstream in(LUTEBOX_ELF, std::ios::binary);
    std::vector<char> elf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GT(elf.size(), 52u) << LUTEBOX_ELF;
    if (elf.size() <= 52) {
        return {};
    }
    const std::uint32_t shoff = U32(elf, 0x20);
    const std::uint16_t shentsize = U16(elf, 0x2E);
    const std::uint16_t shnum = U16(elf, 0x30);
    const std::uint16_t shstrndx = U16(elf, 0x32);
    const std::uint32_t names = U32(elf, shoff + shstrndx * shentsize + 0x10);
    std::vector<LinkedOverlay> found;
    for (std::uint16_t i = 0; i < shnum; i++) {
        const std::size_t sh = shoff + std::size_t{i} * shentsize;
        const char* name = elf.data() + names + U32(elf, sh);
        const std::uint32_t address = U32(elf, sh + 0x0C);
        const std::uint32_t size = U32(elf, sh + 0x14);
        if (size == 0) {
            continue;
        }
        for (int id = 0; id < OVERLAY_COUNT; id++) {
            if (std::strcmp(name, kSectionNames[id]) == 0) {
                found.push_back({static_cast<overlay_id>(id), false, address, size});
            }
        }
        if (std::strcmp(name, kNesSecondCopy) == 0) {
            found.push_back({OVERLAY_NESAPU, true, address, size});
        }
    }
    return found;
}

bool Meet(const LinkedOverlay& x, const LinkedOverlay& y) {
    return x.address < y.address + y.size && y.address < x.address + x.size;
}

bool Clash(std::uint32_t set) {
    overlay_id first, second;
    return overlay_clash(set, &first, &second) != 0;
}

// For every set of the overlays the image holds: a set the header check lets play loads (the
// NES APU's copy as overlay_nes_beside says) into places that never meet, and a set it refuses
// has no way to load them so.
TEST(OverlayLayout, PlayableSetsLoadIntoPlacesThatNeverMeetAndOnlyTheOthersAreRefused) {
    const std::vector<LinkedOverlay> linked = ReadLinkedOverlays();
    // The PSG chips always have code, the NES APU two copies; the FM chips once they land.
    ASSERT_GE(linked.size(), 5u);
    std::uint32_t present = 0;
    for (const LinkedOverlay& o : linked) {
        EXPECT_GE(o.address, 0x03000000u) << o.id;
        EXPECT_LE(o.address + o.size, 0x03008000u) << o.id;
        present |= 1u << o.id;
    }
    for (std::uint32_t set = 1; set < 1u << OVERLAY_COUNT; ++set) {
        if ((set & ~present) != 0) {
            continue;
        }
        // Every way to load the set: the NES APU from either copy.
        bool someWayFits = false;
        for (const bool secondCopy : {false, true}) {
            std::vector<LinkedOverlay> loaded;
            for (const LinkedOverlay& o : linked) {
                if ((set >> o.id & 1u) && (o.id != OVERLAY_NESAPU || o.secondCopy == secondCopy)) {
                    loaded.push_back(o);
                }
            }
            bool fits = true;
            for (std::size_t a = 0; a < loaded.size(); ++a) {
                for (std::size_t b = a + 1; b < loaded.size(); ++b) {
                    fits = fits && !Meet(loaded[a], loaded[b]);
                }
            }
            someWayFits = someWayFits || fits;
            const bool chosen = (overlay_nes_beside(set) != 0) == secondCopy;
            if (!Clash(set) && chosen) {
                EXPECT_TRUE(fits) << "set " << set << " loads into places that meet";
            }
        }
        EXPECT_EQ(Clash(set), !someWayFits) << "set " << set;
    }
}

struct ChipSetCase {
    const char* machine;
    std::uint32_t chips;
    bool plays;
};

TEST(OverlayLayout, TheUsualMachinesPlayAndSharersAreRefused) {
    const ChipSetCase cases[] = {
        {"every PSG chip twice",
         VGM_HAS(VGM_SN76489) | VGM_HAS(VGM_SN76489_2) | VGM_HAS(VGM_AY8910) |
             VGM_HAS(VGM_AY8910_2) | VGM_HAS(VGM_NESAPU) | VGM_HAS(VGM_NESAPU_2) |
             VGM_HAS(VGM_SCC) | VGM_HAS(VGM_SCC_2),
         true},
        {"Mega Drive", VGM_HAS(VGM_YM2612) | VGM_HAS(VGM_SN76489), true},
        {"MSX", VGM_HAS(VGM_YM2413) | VGM_HAS(VGM_AY8910) | VGM_HAS(VGM_SCC), true},
        {"Master System with FM", VGM_HAS(VGM_YM2413) | VGM_HAS(VGM_SN76489), true},
        {"arcade, two chips", VGM_HAS(VGM_YM2151) | VGM_HAS(VGM_YM2151_2), true},
        {"a Game Boy beside", VGM_HAS(VGM_DMG) | VGM_HAS(VGM_YM2612) | VGM_HAS(VGM_SN76489), true},
        {"NES with a VRC7", VGM_HAS(VGM_NESAPU) | VGM_HAS(VGM_YM2413), true},
        {"second NES APU and YM2151", VGM_HAS(VGM_NESAPU_2) | VGM_HAS(VGM_YM2151), true},
        {"NES APU, YM2612 and SN76489",
         VGM_HAS(VGM_NESAPU) | VGM_HAS(VGM_YM2612) | VGM_HAS(VGM_SN76489), false},
        {"NES APU, YM2413 and SCC", VGM_HAS(VGM_NESAPU) | VGM_HAS(VGM_YM2413) | VGM_HAS(VGM_SCC),
         false},
        {"YM2612 and YM2151", VGM_HAS(VGM_YM2612) | VGM_HAS(VGM_YM2151), false},
    };
    for (const ChipSetCase& c : cases) {
        EXPECT_EQ(!Clash(overlay_set(c.chips)), c.plays) << c.machine;
    }
}

}  // namespace
