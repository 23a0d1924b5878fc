/* Konami's SCC (K051649) and SCC+ (K052539) rendered in software: five channels, each
 * playing a 32-step waveform of signed bytes at a 12-bit period with a 4-bit volume, switched
 * by an enable mask. On the SCC the fourth and fifth channels share one waveform.
 *
 * Ports of scc_write, as the tune addresses them: 0 the SCC's waveform memory (0x00-0x7F, the
 * last 32 bytes for channels 4 and 5 together), 1 periods (register 2n low byte, 2n + 1 high
 * nibble of channel n), 2 volumes, 3 the enable mask, 4 the SCC+'s waveform memory (0x00-0x9F,
 * 32 bytes per channel), 5 the test register (no effect here). */
#ifndef LUTEBOX_SCC_H
#define LUTEBOX_SCC_H

#include <stdint.h>

#include "chip.h"
#include "placement.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SCC_PORT_WAVE = 0,
    SCC_PORT_PERIOD = 1,
    SCC_PORT_VOLUME = 2,
    SCC_PORT_ENABLE = 3,
    SCC_PORT_WAVE_PLUS = 4,
    SCC_PORT_TEST = 5
};

/* Gain per volume step: a full-scale wave at volume 15 on all five channels makes
 * CHIP_FULL_SCALE (128 * 15 * 51 / 128 = 765 a channel). */
#define SCC_VOLUME_GAIN 51

typedef struct scc_channel {
    uint32_t left; /* time to the next step */
    uint32_t step; /* time of one step: period + 1 clocks */
    uint16_t period;
    int8_t wave[32];
    uint8_t pos; /* the step that plays, 0 .. 31 */
    uint8_t volume;
} scc_channel;

typedef struct scc {
    uint64_t unit; /* chip_time_unit of the clock */
    scc_channel ch[5];
    uint8_t enable;
} scc;

/* flags: none (the SCC+'s separate fifth waveform comes with its port). */
void scc_reset(void* chip, uint32_t clock, uint32_t flags, uint32_t rate);
void scc_set_rate(void* chip, uint32_t old_rate, uint32_t new_rate);
LUTEBOX_OVERLAY(scc) void scc_write(void* chip, uint8_t port, uint8_t reg, uint8_t value);
LUTEBOX_OVERLAY(scc) void scc_render(void* chip, chip_frame* out, uint32_t samples);

extern const chip_ops scc_ops;

#ifdef __cplusplus
}
#endif

#endif
