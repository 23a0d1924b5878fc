/* Game Boy DMG sound on the GBA's own Game Boy channels: maps a write to FF10+n onto the GBA
 * sound registers, with the differences the GBA has (two wave RAM banks, extra bits in NR30
 * and NR32, the master enable). Writes go out through a sound_port, so the host tests can
 * record them; on the GBA the port stores to the registers. */
#ifndef LUTEBOX_DMG_H
#define LUTEBOX_DMG_H

#include <stdint.h>

#include "placement.h"
#include "vgm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where the map's writes go: the GBA's sound registers, by their byte offset from the I/O base
 * (SND_ in gba/hw.h). The store itself is sound_io_write of <sound_io.h>: on the GBA a store to
 * the register, inlined into the map (player/gba/sound_io.h), in the host tests a call of
 * write8 that records it. */
typedef struct sound_port {
    void* ctx;
    void (*write8)(void* ctx, uint16_t reg, uint8_t value);
} sound_port;

/* The Game Boy's sound registers, as a tune writes them: FF10 + n. */
enum {
    DMG_NR10 = 0x00,
    DMG_NR11 = 0x01,
    DMG_NR12 = 0x02,
    DMG_NR13 = 0x03,
    DMG_NR14 = 0x04,
    DMG_NR21 = 0x06,
    DMG_NR22 = 0x07,
    DMG_NR23 = 0x08,
    DMG_NR24 = 0x09,
    DMG_NR30 = 0x0A,
    DMG_NR31 = 0x0B,
    DMG_NR32 = 0x0C,
    DMG_NR33 = 0x0D,
    DMG_NR34 = 0x0E,
    DMG_NR41 = 0x10,
    DMG_NR42 = 0x11,
    DMG_NR43 = 0x12,
    DMG_NR44 = 0x13,
    DMG_NR50 = 0x14,
    DMG_NR51 = 0x15,
    DMG_NR52 = 0x16,
    DMG_WAVE = 0x20, /* 16 bytes */
    DMG_REGISTERS = 0x30
};
#define DMG_TRIGGER 0x80 /* NRx4: the channel starts */

typedef struct dmg_map {
    sound_port port;
    uint8_t wave[16]; /* the tune's wave RAM, loaded into the idle bank at each start */
    uint8_t nr30;     /* the tune's NR30 */
    uint8_t bank;     /* the wave RAM bank that plays */
    uint8_t nr50;     /* the tune's master volume */
    uint8_t nr51;     /* the tune's panning */
    uint8_t powered;  /* the tune's NR52 bit 7 */
    uint8_t muted;    /* paused: no channel reaches the output */
    uint8_t shared;   /* Direct Sound plays beside the channels: they take half their share */
    uint16_t volume;  /* fade volume, 0 .. VGM_VOLUME_FULL */
    /* The tune's last write to each register (from FF10), which the hardware cannot give
     * back: a seek restores the channels from a copy. */
    uint8_t written[DMG_REGISTERS];
} dmg_map;

/* Powers the sound on from a clean state, with the Game Boy's power-on mix. */
void dmg_reset(dmg_map* m, const sound_port* port);
/* A write of the tune to FF10+reg. */
LUTEBOX_HOT void dmg_write(dmg_map* m, uint8_t reg, uint8_t value);
/* The same, in the shape of vgm_output.write_dmg with the map as context: a DMG tune's
 * writes reach it without a call in between. */
LUTEBOX_HOT void dmg_write_vgm(void* ctx, uint8_t reg, uint8_t value);
void dmg_set_volume(dmg_map* m, uint16_t volume);

/* Whether channel `channel` (0-3) has its converter on by the registers `regs` (indexed by
 * DMG_NRxx): NR30 bit 7 for the wave channel, NRx2 bits 3-7 for the others. A channel with it
 * off makes no sound, whatever it is told. */
int dmg_dac_on(const uint8_t* regs, uint32_t channel);
void dmg_set_muted(dmg_map* m, int muted);
/* With Direct Sound beside them, the Game Boy channels take half their share of the mix. */
void dmg_set_shared(dmg_map* m, int shared);
/* The SOUNDCNT_H share (SND_PSG_*) the map gives the channels now. */
uint16_t dmg_share(const dmg_map* m);
/* Powers the sound on for Direct Sound alone: no Game Boy channel reaches the output. */
void dmg_power_on_silent(const sound_port* port);
/* Turns all sound off (the GBA clears the channel registers). */
void dmg_power_off(const sound_port* port);

#ifdef __cplusplus
}
#endif

#endif
