/* Yamaha's OPN family beside the YM2612: the YM2203 (OPN), the YM2608 (OPNA) and the YM2610 and
 * YM2610B (OPNB), their FM part and their SSG. The FM part is the YM2612's core, fed the clock
 * that gives the chip's own sample rate; the SSG is the AY-3-8910 core as the YM2149 it is. The
 * ADPCM and rhythm parts of the YM2608 and YM2610 do not play: their writes are ignored.
 *
 *   YM2203:  3 FM channels, mono, no LFO; FM samples at clock / 72, SSG at clock / 2 at
 *            reset; the prescaler (0x2D-0x2F) can make them clock / 36 and clock, or clock / 24
 *            and clock * 2.
 *   YM2608:  6 FM channels with the LFO and stereo; FM at clock / 144, SSG at clock / 4, and the
 *            YM2203's prescaler with everything divided by two more.
 *   YM2610:  as the YM2608 with channels 2, 3, 5 and 6 of the six only (key-on codes 1, 2, 5
 *            and 6), and no prescaler; the YM2610B has all six.
 *
 * Ports of opn_write: 0 the SSG (0x00-0x0F), the shared FM registers and channels 1-3; 1
 * channels 4-6, as the tune writes them (VGM commands 0x55, 0x56/0x57, 0x58/0x59). The SSG plays
 * at half the level of an AY-3-8910 of its own, as the usual VGM players mix it. The two parts
 * have outputs of their own on the chip, and add up here without a common clip: the FM at most
 * CHIP_FULL_SCALE, the SSG half of it. */
#ifndef LUTEBOX_OPN_H
#define LUTEBOX_OPN_H

#include <stdint.h>

#include "ay8910.h"
#include "chip.h"
#include "ym2612.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { OPN_YM2203 = 0, OPN_YM2608, OPN_YM2610, OPN_YM2610B };

/* The reset flags: the chip (OPN_...) and the SSG's AY flags from the header (0x7A). */
#define OPN_FLAGS(kind, ssg_flags) ((uint32_t)(kind) | ((uint32_t)(ssg_flags) << 8))

typedef struct opn {
    ym2612 fm;
    ay8910 ssg;
    uint8_t kind;
    uint8_t prescaler; /* the prescaler's selection, 0-3 (2 at reset) */
} opn;

void opn_reset(void* chip, uint32_t clock, uint32_t flags, uint32_t rate);
void opn_set_rate(void* chip, uint32_t old_rate, uint32_t new_rate);
void opn_write(void* chip, uint8_t port, uint8_t reg, uint8_t value);
void opn_render(void* chip, chip_frame* out, uint32_t samples);

extern const chip_ops opn_ops;

/* The FM channels (0-5) the chip has, as bits. */
uint32_t opn_fm_channels(uint8_t kind);

#ifdef __cplusplus
}
#endif

#endif
