/* The last stage of the software chips: the accumulation buffer that all chips added their
 * output to becomes the 8-bit signed samples of the two Direct Sound FIFOs, left to FIFO A
 * and right to FIFO B. The sum is divided by 2^MIXER_BASE_SHIFT, so a chip at CHIP_FULL_SCALE
 * reaches 120 of the range's 127 (a shift is all the usual case costs); the level of the tune's
 * lead chip (mixer_chip_level), the tune's volume modifier and the player's fade scale that;
 * what still goes past the range is clipped and counted. */
#ifndef LUTEBOX_MIXER_H
#define LUTEBOX_MIXER_H

#include <stdint.h>

#include "chip.h"
#include "placement.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MIXER_BASE_SHIFT 5

/* Each software chip's output level, indexed by chip id (VGM_SN76489 ...), as an exponent in the
 * volume modifier's units: a factor of 2^(level / 32), 6 dB per 32 (the LEVEL column of
 * chips.def). A tune plays at the level of its lead chip (the FM chip beside PSGs, the SCC beside
 * the AY of its cartridge): the chips of one machine keep the balance their own code gives
 * them. */
extern const int8_t mixer_chip_level[VGM_SOFT_CHIPS];
/* The level of the lead chip of `chips` (VGM_HAS bits); 0 without a software chip. */
int32_t mixer_lead_level(uint32_t chips);

typedef struct chip_mixer {
    int32_t gain; /* output = (sum * gain) >> shift, rounded */
    uint32_t shift;
    int32_t modifier; /* the tune's volume modifier, -64 .. 192 (factor 2^(m/32)) */
    int32_t level;    /* the lead chip's level, in the same units */
    uint32_t quick_bias, quick_outside; /* the quick path's constants; 0 when it cannot serve */
    uint32_t volume;  /* fade, 0 .. VGM_VOLUME_FULL */
    uint32_t clipped; /* samples (each side counts) cut at the edge of the range */
} chip_mixer;

/* Sets the mixer up for a tune with header byte 0x7C `volume_modifier` (0 for tunes older than
 * version 1.50) whose software chips are `chips` (VGM_HAS bits), at full volume. */
void mixer_reset(chip_mixer* m, uint8_t volume_modifier, uint32_t chips);
/* The fade: 0 .. VGM_VOLUME_FULL. */
void mixer_set_volume(chip_mixer* m, uint32_t volume);
/* Converts `n` frames of `acc` into `left` and `right`, and clears them in `acc` for the next
 * round of rendering. */
LUTEBOX_HOT void mixer_output(chip_mixer* m, chip_frame* acc, int8_t* left, int8_t* right,
                              uint32_t n);

/* The header byte as the exponent it stands for: 0x00..0xC0 are 0..192, 0xC1..0xFF are
 * -63..-1, and -63 counts as -64 (so a factor of exactly 1/4 exists). */
int32_t mixer_modifier(uint8_t volume_modifier);

#ifdef __cplusplus
}
#endif

#endif
