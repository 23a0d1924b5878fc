/* Level meters: how loud each voice of the playing tune's chips is now, read from the state
 * the chips keep anyway (volume and envelope registers, whether the channel runs), so that a
 * meter costs a few loads a frame and nothing per sample. */
#ifndef LUTEBOX_METERS_H
#define LUTEBOX_METERS_H

#include <stdint.h>

#include "dmg.h"
#include "engine.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A voice's level: 0 silent .. METER_FULL at its loudest. */
#define METER_FULL 15u
/* Stands between two chips' voices in a list of levels. */
#define METER_GAP 0xFFu

/* Each writes one level per voice to `out` and returns how many: four for the SN76489 (three
 * tones, noise), four for the AY-3-8910 (three tones, noise), five for the NES APU (pulse 1 and
 * 2, triangle, noise, DPCM), five for the SCC, six for the YM2612 (its channels; the sixth
 * follows the DAC while that plays), eight for the YM2151 (its channels' loudest carriers), nine
 * for the YM2413 (its channels; in rhythm mode the seventh is the bass drum, the eighth the
 * louder of hi-hat and snare, the ninth of tom and cymbal), for the YM2203, YM2608 and YM2610
 * their FM channels (three, six, four), METER_GAP and their SSG's four, four for the Game Boy. */
unsigned meter_sn(const sn_synth* chip, uint8_t* out);
unsigned meter_ay(const ay8910* chip, uint8_t* out);
unsigned meter_nes(const nesapu* chip, uint8_t* out);
unsigned meter_scc(const scc* chip, uint8_t* out);
unsigned meter_ym2151(const ym2151* chip, uint8_t* out);
unsigned meter_opll(const ym2413* chip, uint8_t* out);
unsigned meter_ym2612(const ym2612* chip, uint8_t* out);
unsigned meter_opn(const opn* chip, uint8_t* out);
/* From the registers the tune wrote; `running` has bit n set while Game Boy channel n + 1
 * sounds (NR52's low bits, which the hardware clears when a length runs out). */
unsigned meter_dmg(const dmg_map* map, uint8_t running, uint8_t* out);

/* The voices of every software chip that plays, chip after chip with METER_GAP between two,
 * at most `room` entries (the last chips are left out whole, or cut where one alone is too
 * long). Returns the entries written. */
unsigned meter_engine(const engine* e, uint8_t* out, unsigned room);

#ifdef __cplusplus
}
#endif

#endif
