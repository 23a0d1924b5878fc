/* What the menu shows of a tune: its titles and games, its chips and its length, read from the
 * tune's header and GD3 tag once and kept while the tune is near the part of the list shown:
 * the 8 tunes shown and one on each side of them are all kept together. */
#ifndef LUTEBOX_TUNE_LABELS_H
#define LUTEBOX_TUNE_LABELS_H

#include <stdint.h>

#include "../core/gd3.h"

/* The most characters kept of a chip text and of why a tune does not play: more than a row
 * has, so that the row's layout knows when to cut them. */
#define LABEL_CHIP_CELLS 31
#define LABEL_REASON_CELLS 40

typedef enum label_kind {
    LABEL_PLAYABLE = 0,
    LABEL_NOT_PLAYABLE /* `reason` says why, in the words of vgm_verdict_text */
} label_kind;

typedef struct tune_label {
    uint32_t index; /* the tune these are of */
    gd3_text text;  /* as tune_text gives it */
    uint32_t pass;  /* samples of one pass through the tune */
    uint32_t loop;  /* samples of its loop; 0 when it does not loop */
    uint8_t kind;   /* a label_kind */
    uint8_t chip_cells;
    char chips[LABEL_CHIP_CELLS + 1];
    char reason[LABEL_REASON_CELLS + 1];
    uint8_t odd_clock; /* the chips text holds vgm_note_text's word for an odd clock instead */
    /* The software chips' rate in kHz when below the highest (0 at the highest or without
     * them), and 1 when the chips cost too much even at the lowest. */
    uint8_t rate_khz;
    uint8_t too_heavy;
} tune_label;

/* The labels of tune `index` (below the tune count), read now unless kept from before. The
 * pointer stays good until the next call. */
const tune_label* tune_label_of(uint32_t index);
/* 1 when tune_label_of(index) has the labels without reading them. */
int tune_label_kept(uint32_t index);

#endif
