#include "overlays.h"

#include "vgm.h"

/* The places in IWRAM, as player/sys/lutebox.ld lays them out, as bits. The NES APU shares
 * the first with the FM chips: any one of them fits beside the SN76489, the AY-3-8910 and the
 * SCC, which covers every mix of the PSG chips and the usual FM machines (Mega Drive: YM2612 +
 * SN76489; MSX: YM2413 + AY-3-8910 + SCC; Master System: YM2413 + SN76489; arcade: YM2151).
 * A second copy of the NES APU runs where those three run, so that it plays beside an FM chip
 * of the shared place too (the VRC7: YM2413 + NES APU) when the tune has none of the three. */
enum { PLACE_SHARED = 1, PLACE_SN76489 = 2, PLACE_AY8910 = 4, PLACE_SCC = 8 };
#define NES_BESIDE_PLACES (PLACE_SN76489 | PLACE_AY8910 | PLACE_SCC)

static const uint8_t place_of[OVERLAY_COUNT] = {
#define OVERLAY(NAME, PLACE) [OVERLAY_##NAME] = PLACE,
#include "chips.def"
};

/* An overlay is named after the chip of chips.def whose row has its name. */
static const uint8_t overlay_row[OVERLAY_COUNT] = {
#define OVERLAY(NAME, PLACE) [OVERLAY_##NAME] = VGM_ROW_##NAME,
#include "chips.def"
};

#define OV(name) (1u << OVERLAY_##name)
/* Each software chip's overlays, by the first id of its pair. */
static const uint8_t overlays_of[VGM_SOFT_CHIPS] = {
#define PLAYED(ROW, NAME, VARIANT, AT, SINCE, COUNT, VARIANT_PLAYS, CLOCK, MIN, MAX, CMD, PORTS, \
               OVERLAYS, ...)                                                                  \
    [VGM_##ROW] = OVERLAYS, [VGM_##ROW##_2] = OVERLAYS,
#include "chips.def"
};

uint32_t overlay_set(uint32_t chips) {
    uint32_t set = 0;
    for (uint32_t bits = chips & VGM_SOFT_MASK; bits != 0; bits &= bits - 1) {
        set |= overlays_of[__builtin_ctz(bits)];
    }
    return set;
}

static uint32_t places(uint32_t id, int nes_beside) {
    return nes_beside && id == OVERLAY_NESAPU ? NES_BESIDE_PLACES : place_of[id];
}

/* The first two overlays of `set` whose places meet, the NES APU at its second place or not. */
static int first_clash(uint32_t set, int nes_beside, overlay_id* first, overlay_id* second) {
    for (uint32_t a = 0; a < OVERLAY_COUNT; a++) {
        for (uint32_t b = a + 1; b < OVERLAY_COUNT; b++) {
            if ((set >> a & 1u) && (set >> b & 1u) &&
                (places(a, nes_beside) & places(b, nes_beside)) != 0) {
                *first = (overlay_id)a;
                *second = (overlay_id)b;
                return 1;
            }
        }
    }
    return 0;
}

int overlay_clash(uint32_t set, overlay_id* first, overlay_id* second) {
    overlay_id a, b;
    if (first_clash(set, 0, &a, &b) == 0 || overlay_nes_beside(set)) {
        return 0;
    }
    *first = a;
    *second = b;
    return 1;
}

int overlay_nes_beside(uint32_t set) {
    overlay_id a, b;
    return (set >> OVERLAY_NESAPU & 1u) && first_clash(set, 0, &a, &b) &&
           !first_clash(set, 1, &a, &b);
}

const char* overlay_chip_name(overlay_id id) {
    return (uint32_t)id < OVERLAY_COUNT ? vgm_chip_rows[overlay_row[id]].name : "";
}

uint32_t overlay_in_shared_place(uint32_t set) {
    uint32_t shared = 0;
    for (uint32_t id = 0; id < OVERLAY_COUNT; id++) {
        if (place_of[id] & PLACE_SHARED) {
            shared |= 1u << id;
        }
    }
    return set & shared;
}
