/* Fast memory for the chips that only some tunes play. The GBA's 32 KiB of IWRAM cannot hold
 * the hot code of every chip at once, so each such chip's hot code (and its tables read per
 * sample) is an overlay: linked to run at a fixed place in IWRAM, kept in ROM, and copied in
 * when a tune that plays the chip starts. Overlays that share a place cannot play together.
 *
 * The places are set in player/sys/lutebox.ld; this file says which overlays share one, so that
 * a tune needing two of them is refused by its header check rather than crashing. A test reads
 * the linked image and checks that every two overlays whose addresses meet are refused here. */
#ifndef LUTEBOX_OVERLAYS_H
#define LUTEBOX_OVERLAYS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The overlays of chips.def, in its order. */
typedef enum overlay_id {
#define OVERLAY(NAME, PLACE) OVERLAY_##NAME,
#include "chips.def"
    OVERLAY_COUNT
} overlay_id;

/* The overlays that the software chips in `chips` (VGM_HAS bits) need, one bit per
 * overlay_id. */
uint32_t overlay_set(uint32_t chips);

/* Two overlays of `set` that share a place: returns 1 and the two ids, lower first, or 0 when
 * all of them can be loaded together. */
int overlay_clash(uint32_t set, overlay_id* first, overlay_id* second);

/* 1 when the NES APU of `set` (one that loads) plays from its second copy, at its second place:
 * beside a chip of the first. */
int overlay_nes_beside(uint32_t set);

/* The chip an overlay holds, as the menu names it. */
const char* overlay_chip_name(overlay_id id);

/* The overlays of `set` that run at the first place, which the NES APU shares with the FM
 * chips: it holds one chip's code and state at a time, so two chips that need the same one
 * there clash too (the OPN family on the YM2612's code). */
uint32_t overlay_in_shared_place(uint32_t set);

#ifdef __cplusplus
}
#endif

#endif
