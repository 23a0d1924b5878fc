/* The VGM command interpreter of the player (the header is vgm_header.h's). Plain C without any GBA dependency, so the host tests compile it as it is. */
#ifndef LUTEBOX_VGM_H
#define LUTEBOX_VGM_H

#include <stdint.h>

#include "pcm_stream.h"
#include "placement.h"
#include "vgm_header.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Ports of the SN76489 in write_chip: the data byte, and the Game Gear stereo byte. */
enum { VGM_SN_DATA = 0, VGM_SN_STEREO = 1 };
/* The YM2612's DAC level: port 0, register 0x2A (0x8n commands write it from the PCM bank). */
#define VGM_YM2612_DAC 0x2Au
/* Port 0's register whose bit 7 puts the DAC in channel 6's place. */
#define VGM_YM2612_DAC_ON 0x2Bu

/* Where the interpreter's commands go. Any function may be null when its commands are not
 * wanted; writes to chips the tune's header does not name never go out.
 *   write_chip: a write to software chip `chip` (VGM_SN76489 ...): SN76489 port VGM_SN_DATA
 *     or VGM_SN_STEREO with the byte as value; AY register, NES APU register (from $4000),
 *     SCC, YM2612 and other OPN port and register as the tune gives them. The PCM commands
 *     (0x8n and the DAC streams) come as YM2612 writes too, each at its own time. The time of
 *     a write is the player's `due` while the call runs.
 *   data_block: a 0x67 data block of `type`, `data` pointing into the tune (never copied);
 *     `second` is the block's second-chip bit.
 *   write_dac: when set, the PCM commands' writes to the YM2612's DAC level (port 0, register
 *     VGM_YM2612_DAC: 0x8n, and the streams that write there) come here instead of to
 *     write_chip, with their tune sample `due`: they come thousands of times a second. */
typedef struct vgm_output {
    void* ctx;
    void (*write_dmg)(void* ctx, uint8_t reg, uint8_t value); /* reg counts from FF10 */
    void (*write_chip)(void* ctx, uint8_t chip, uint8_t port, uint8_t reg, uint8_t value);
    void (*data_block)(void* ctx, uint8_t type, int second, const uint8_t* data, uint32_t size);
    void (*set_volume)(void* ctx, uint16_t volume); /* 0 .. VGM_VOLUME_FULL */
    void (*write_dac)(void* ctx, uint32_t due, uint8_t value);
} vgm_output;

/* The interpreter's states:
 *   VGM_IDLE    - nothing loaded; vgm_start goes to VGM_PLAYING (or VGM_ENDED for no data).
 *   VGM_PLAYING - commands run as their time comes; at the end of the data it loops
 *                 (staying here), starts the fade (VGM_FADING), or stops (VGM_ENDED).
 *   VGM_FADING  - commands keep running, looping, while the volume falls; VGM_ENDED when
 *                 the volume reaches zero.
 *   VGM_ENDED   - the tune is over (also after bad data); only vgm_start leaves it. */
typedef enum vgm_state { VGM_IDLE = 0, VGM_PLAYING, VGM_FADING, VGM_ENDED } vgm_state;

typedef struct vgm_player {
    const uint8_t* data;
    vgm_info info;
    vgm_output out;
    vgm_state state;
    uint32_t pos;           /* offset of the next command */
    uint32_t now;           /* samples played since the start */
    uint32_t due;           /* sample time at which the next command runs */
    uint32_t loops_left;    /* loop jumps before the fade starts */
    uint32_t last_loop_due; /* time of the last loop jump: a loop without waits ends the tune */
    uint32_t fade_start;
    uint16_t volume;
    vgm_pcm pcm; /* the YM2612's PCM bank, its pointer and the DAC streams */
} vgm_player;

/* Commands that are due but not yet run (a tune that writes faster than the player can) may
 * lag behind the tune's clock by this many samples; beyond it the clock waits for them, so the
 * tune plays slower than real time instead of running ever further behind. */
#define VGM_MAX_LAG (VGM_SAMPLE_RATE / 100)

void vgm_init(vgm_player* p);
/* Starts a tune from its first command; `info` must come from vgm_read_info on `data`. */
void vgm_start(vgm_player* p, const uint8_t* data, const vgm_info* info, const vgm_output* out);
/* A stream's write costs a fraction of a command's (one byte read, no command to decode): a
 * budget of n commands also allows n * VGM_STREAM_WRITES stream writes. */
#define VGM_STREAM_WRITES 2u

/* Lets `samples` samples pass and runs the commands due up to the new time, at most `budget`
 * of them and budget * VGM_STREAM_WRITES stream writes: the ones left over run in the next
 * calls (a call with 0 samples goes on with them). Returns the number of commands run. */
LUTEBOX_HOT uint32_t vgm_advance(vgm_player* p, uint32_t samples, uint32_t budget);

/* The same for a seek's silent replay, commands run in the same order: but a run of 0x8n
 * commands (a DAC's bytes, thousands a second, which nobody hears while the replay runs) only
 * moves the bank's pointer and the time on, and writes its last byte, the DAC's level where
 * the run ends. `budget` counts the other commands; each run of 0x8n counts as one. In ROM. */
LUTEBOX_COLD void vgm_skip(vgm_player* p, uint32_t samples, uint32_t budget);

static inline int vgm_active(const vgm_player* p) {
    return p->state == VGM_PLAYING || p->state == VGM_FADING;
}

/* Tune sample of the next command or stream write. */
LUTEBOX_COLD uint32_t vgm_next_due(const vgm_player* p);

/* 1 while commands are due that a budget left for later (stream writes aside: see
 * vgm_next_due). */
static inline int vgm_behind(const vgm_player* p) {
    return vgm_active(p) && p->due <= p->now;
}

#ifdef __cplusplus
}
#endif

#endif
