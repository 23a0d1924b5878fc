/* SN76489 rendered in software: three square tones and the noise channel with the tune's
 * feedback pattern and shift register width, the 2 dB volume steps, and Game Gear stereo.
 * A tune with two chips (bit 30 of the clock field) gets two of these. */
#ifndef LUTEBOX_SN76489_SYNTH_H
#define LUTEBOX_SN76489_SYNTH_H

#include <stdint.h>

#include "chip.h"
#include "placement.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The reset flags from the header: feedback pattern (0x28), shift register width (0x2A) and
 * the SN flags byte (0x2B). A zero pattern or width means the Sega defaults. */
#define SN_SYNTH_FLAGS(feedback, width, sn_flags) \
    ((uint32_t)(feedback) | ((uint32_t)(width) << 16) | ((uint32_t)(sn_flags) << 24))
/* SN flags bit 0: a period of 0 counts as 0x400 (TI chips); without it, periods 0 and 1 hold
 * the output high (Sega chips, used for sample playback through the volume). */
#define SN_FLAG_ZERO_IS_400 0x01

/* Ports of sn_synth_write. */
enum { SN_PORT_DATA = 0, SN_PORT_STEREO = 1 };

/* Loudest output of one channel; four of them make CHIP_FULL_SCALE. */
#define SN_CHANNEL_PEAK (CHIP_FULL_SCALE / 4)

typedef struct sn_synth {
    uint64_t unit;       /* chip_time_unit of the clock */
    uint32_t left[4];    /* time to the next flip (tones) or shift (noise) */
    uint32_t half[3];    /* half period of each tone; below CHIP_ONE it is ultrasonic */
    uint32_t noise_step; /* time between two shifts of the noise register */
    uint32_t lfsr;
    uint32_t pan[4];     /* packed pan multipliers (Game Gear stereo) */
    uint16_t period[3];  /* tone period registers */
    uint16_t feedback;   /* white noise taps */
    uint8_t width;       /* shift register length */
    uint8_t zero_is_400; /* period 0 is 0x400 rather than a held level */
    uint8_t high[4];     /* tone output is high now (1) or low (0) */
    uint8_t atten[4];    /* attenuation registers, 15 = off */
    uint8_t noise;       /* noise control register: bit 2 white, bits 0-1 rate */
    uint8_t latch;       /* latched register: channel * 2 + (1 for attenuation) */
} sn_synth;

void sn_synth_reset(void* chip, uint32_t clock, uint32_t flags, uint32_t rate);
/* SN_PORT_DATA: a byte written to the chip (reg unused); SN_PORT_STEREO: the Game Gear
 * stereo byte (bits 4-7 left, 0-3 right, bit n for channel n, noise is channel 3). */
LUTEBOX_OVERLAY(sn76489) void sn_synth_write(void* chip, uint8_t port, uint8_t reg, uint8_t value);
LUTEBOX_OVERLAY(sn76489) void sn_synth_render(void* chip, chip_frame* out, uint32_t samples);

void sn_synth_set_rate(void* chip, uint32_t old_rate, uint32_t new_rate);

extern const chip_ops sn_synth_ops;
/* Output level of a channel per attenuation step (2 dB each, 15 = off). */
extern const int16_t sn_synth_volume[16];

#ifdef __cplusplus
}
#endif

#endif
