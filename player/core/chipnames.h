/* What a tune is, in words, from its vgm_info: the same texts in the player's menu, the window's
 * tool tip and marlquist-cli --info. Each writes into `out` (cut to `size` - 1 characters and
 * ended by 0) and returns the length. */
#ifndef LUTEBOX_CHIPNAMES_H
#define LUTEBOX_CHIPNAMES_H

#include <stdint.h>

#include "vgm_header.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The chips the header names, in its order: "SN76489 x2, YM2612"; "" for none. */
uint32_t vgm_chip_text(const vgm_info* info, char* out, uint32_t size);

/* Why the player cannot play the tune: "not a VGM file", "damaged header: ...", "needs
 * YM2612 x2", "YM2612 or YM2151, not both", "uses no sound chip"; "" for a playable tune. */
uint32_t vgm_verdict_text(const vgm_info* info, char* out, uint32_t size);

/* What is odd about a tune that plays anyway: "odd SN76489 clock" (it plays at the nearest
 * clock a machine used); "" for none. */
uint32_t vgm_note_text(const vgm_info* info, char* out, uint32_t size);

/* The name of the chip of row `row` as this tune has it: its variant, its AY family member, or
 * "YM2413/YM2612/YM2151" for an old tune's unknown FM chip. */
const char* vgm_chip_name(const vgm_info* info, uint32_t row);

#ifdef __cplusplus
}
#endif

#endif
