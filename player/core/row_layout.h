/* Where the parts of a tune's second row stand: its game on the left; its chips, the output
 * rate it plays at and its length on the right. Each part keeps cells of its own, a blank
 * between two; a part too long for its cells is cut and its last cell shows an ellipsis. */
#ifndef LUTEBOX_ROW_LAYOUT_H
#define LUTEBOX_ROW_LAYOUT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { ROW_GAME = 0, ROW_CHIPS, ROW_RATE, ROW_LENGTH, ROW_PARTS };

/* What gives way when the parts are too long for the row, in this order: the game down to
 * ROW_GAME_KEEPS cells; the rate, left out whole (it only tells a heavy tune plays lower); the
 * chips down to ROW_CHIPS_KEEPS cells; the game, down to nothing; the chips; last the length. A
 * part of fewer than 2 cells would show only the ellipsis, so it is left out. */
#define ROW_GAME_KEEPS 8u
#define ROW_CHIPS_KEEPS 8u

typedef struct row_part {
    uint8_t col;   /* its first cell */
    uint8_t cells; /* the cells it takes, the ellipsis's included; 0 when left out */
    uint8_t shown; /* the characters of its text shown: cells, or cells - 1 when cut */
    uint8_t cut;   /* 1 when its last cell shows the ellipsis */
} row_part;

/* Lays out parts of `lengths[part]` characters (0: the part is absent) in the `width` cells
 * from column `col` on. */
void row_layout(const unsigned lengths[ROW_PARTS], unsigned col, unsigned width,
                row_part out[ROW_PARTS]);

#ifdef __cplusplus
}
#endif

#endif
