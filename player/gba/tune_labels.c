#include "tune_labels.h"

#include "../core/chipnames.h"
#include "../core/engine_rate.h"
#include "tunes.h"

/* Reading a tune's header and tag from the cartridge takes a few percent of a frame, and the
 * menu shows each tune again on every move of the highlight: the tunes near the list's window
 * keep what was read. The 8 tunes shown are 8 indexes in a row, so a slot chosen by index keeps
 * them all, and a move of the list by one reads one tune. In EWRAM, out of the fast memory the
 * sound code needs; zeroed at the start, so `index` + 1 marks a filled slot. */
#define LABEL_SLOTS 16u
__attribute__((section(".sbss"))) static tune_label labels[LABEL_SLOTS];
__attribute__((section(".sbss"))) static uint32_t filled_with[LABEL_SLOTS];

static void read_label(uint32_t index, tune_label* label) {
    vgm_info info;
    int playable = tune_info(index, &info);
    label->index = index;
    tune_text(index, &info, &label->text);
    label->pass = info.total_samples;
    label->loop = info.loop_offset != 0 ? info.loop_samples : 0;
    label->chip_cells = (uint8_t)vgm_chip_text(&info, label->chips, sizeof label->chips);
    /* A clock no machine used plays at the nearest one that did; the row says so, in the chips'
     * few cells (the window's tool tip names the chip). */
    label->odd_clock = info.odd_clock != 0;
    if (label->odd_clock) {
        static const char odd[] = "odd clock";
        for (uint32_t i = 0; i < sizeof odd; i++) {
            label->chips[i] = odd[i];
        }
        label->chip_cells = sizeof odd - 1;
    }
    vgm_verdict_text(&info, label->reason, sizeof label->reason);
    int too_heavy;
    uint32_t rate = engine_pick_rate(engine_costs(&info), &too_heavy);
    label->rate_khz = rate != 0 ? (uint8_t)(engine_rates[rate].hz / 1000u) : 0;
    label->too_heavy = (uint8_t)too_heavy;
    label->kind = playable ? LABEL_PLAYABLE : LABEL_NOT_PLAYABLE;
}

int tune_label_kept(uint32_t index) {
    return filled_with[index % LABEL_SLOTS] == index + 1;
}

const tune_label* tune_label_of(uint32_t index) {
    uint32_t slot = index % LABEL_SLOTS;
    if (filled_with[slot] != index + 1) {
        read_label(index, &labels[slot]);
        filled_with[slot] = index + 1;
    }
    return &labels[slot];
}
