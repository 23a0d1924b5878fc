#include "row_layout.h"

/* The cells the parts of widths `w` take, with a blank between two. */
static unsigned needed(const unsigned w[ROW_PARTS]) {
    unsigned total = 0, parts = 0;
    for (unsigned i = 0; i < ROW_PARTS; i++) {
        total += w[i];
        parts += w[i] != 0;
    }
    return parts > 1 ? total + parts - 1 : total;
}

/* Takes what is over `width` from part `i`, down to `floor` cells at least. */
static void give_way(unsigned w[ROW_PARTS], unsigned i, unsigned floor, unsigned width) {
    unsigned total = needed(w);
    if (total <= width || w[i] <= floor) {
        return;
    }
    unsigned over = total - width;
    w[i] = w[i] - floor > over ? w[i] - over : floor;
    if (w[i] < 2) {
        w[i] = 0;
    }
}

void row_layout(const unsigned lengths[ROW_PARTS], unsigned col, unsigned width,
                row_part out[ROW_PARTS]) {
    unsigned w[ROW_PARTS];
    for (unsigned i = 0; i < ROW_PARTS; i++) {
        w[i] = lengths[i] < 255u ? lengths[i] : 255u;
    }
    give_way(w, ROW_GAME, ROW_GAME_KEEPS, width);
    if (needed(w) > width) {
        /* The rate goes; the game takes back what that leaves. */
        w[ROW_RATE] = 0;
        w[ROW_GAME] = lengths[ROW_GAME] < 255u ? lengths[ROW_GAME] : 255u;
        give_way(w, ROW_GAME, ROW_GAME_KEEPS, width);
    }
    give_way(w, ROW_CHIPS, ROW_CHIPS_KEEPS, width);
    give_way(w, ROW_GAME, 0, width);
    give_way(w, ROW_CHIPS, 0, width);
    give_way(w, ROW_LENGTH, 0, width);
    /* A part left out may leave more room than was wanted: the chips, then the game, take back
     * what they can of it. */
    static const unsigned regain[] = {ROW_CHIPS, ROW_GAME};
    for (unsigned k = 0; k < 2; k++) {
        unsigned i = regain[k];
        unsigned total = needed(w);
        if (w[i] != 0 && w[i] < lengths[i] && total < width) {
            unsigned more = width - total;
            w[i] = lengths[i] - w[i] < more ? lengths[i] : w[i] + more;
        }
    }

    /* The game from the left; the others from the right, the length last. */
    unsigned end = col + width;
    for (unsigned i = ROW_PARTS; i-- > 0;) {
        row_part* p = &out[i];
        p->cells = (uint8_t)w[i];
        p->cut = (uint8_t)(w[i] != 0 && w[i] < lengths[i]);
        p->shown = (uint8_t)(p->cut ? w[i] - 1 : w[i]);
        if (i == ROW_GAME) {
            p->col = (uint8_t)col;
        } else {
            p->col = (uint8_t)(end - w[i]);
            if (w[i] != 0) {
                end -= w[i] + 1;
            }
        }
    }
}
