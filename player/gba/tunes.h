/* The tunes in the archive behind the player image, by index in archive order. */
#ifndef LUTEBOX_TUNES_H
#define LUTEBOX_TUNES_H

#include <stdint.h>

#include "../core/gd3.h"
#include "../core/playable.h"
#include "../core/vgm.h"

/* Finds the archive and notes which tunes are playable. Returns the number of tunes (0 when
 * there is no archive). */
uint32_t tunes_init(void);
const uint8_t* tune_data(uint32_t index, uint32_t* size);
/* Fills `info`; returns 1 when the player can play the tune. */
int tune_info(uint32_t index, vgm_info* info);
/* The first playable tune from `from` on, going up (step 1) or down (step -1), or -1. */
int32_t tune_find_playable(int32_t from, int32_t step);
/* The playable tunes, for choosing what plays next. */
const playable_set* tunes_playable(void);
/* The titles and games to show: the GD3 texts in both languages; when the tag has no title,
 * the file's name from the archive (without its extension), or "Tune N" where it has none, as
 * the English title. `info` is the tune's, from tune_info: reading a header again
 * would cost as much again. */
void tune_text(uint32_t index, const vgm_info* info, gd3_text* text);

#endif
