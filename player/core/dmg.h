/* Game Boy DMG sound on the GBA's own Game Boy channels: maps a write to FF10+n onto the GBA
 * sound registers, with the differences the GBA has (two wave RAM banks, extra bits in NR30
 * and NR32, the master enable). Writes go out through a sound_port, so the host tests can
 * record them; on the GBA the port stores to the registers. */
#ifndef LUTEBOX_DMG_H
#define LUTEBOX_DMG_H

#include <stdint.h>

#include "vgm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers by their offset from 0x04000000. */
typedef struct sound_port {
    void* ctx;
    void (*write8)(void* ctx, uint16_t reg, uint8_t value);
} sound_port;

#define DMG_NO_REGISTER 0
/* GBA register offset of Game Boy register FF10+n, or DMG_NO_REGISTER. */
uint16_t dmg_gba_register(uint8_t n);

typedef struct dmg_map {
    sound_port port;
    uint8_t wave[16]; /* the tune's wave RAM, loaded into the idle bank at each start */
    uint8_t nr30;     /* the tune's NR30 */
    uint8_t bank;     /* the wave RAM bank that plays */
    uint8_t nr50;     /* the tune's master volume */
    uint8_t nr51;     /* the tune's panning */
    uint8_t powered;  /* the tune's NR52 bit 7 */
    uint8_t muted;    /* paused: no channel reaches the output */
    uint16_t volume;  /* fade volume, 0 .. VGM_VOLUME_FULL */
} dmg_map;

/* Powers the sound on from a clean state, with the Game Boy's power-on mix. */
void dmg_reset(dmg_map* m, const sound_port* port);
/* A write of the tune to FF10+reg. */
LUTEBOX_HOT void dmg_write(dmg_map* m, uint8_t reg, uint8_t value);
/* The same, in the shape of vgm_output.write_dmg with the map as context: a DMG tune's
 * writes reach it without a call in between. */
LUTEBOX_HOT void dmg_write_vgm(void* ctx, uint8_t reg, uint8_t value);
void dmg_set_volume(dmg_map* m, uint16_t volume);
void dmg_set_muted(dmg_map* m, int muted);
/* Turns all sound off (the GBA clears the channel registers). */
void dmg_power_off(const sound_port* port);

#ifdef __cplusplus
}
#endif

#endif
