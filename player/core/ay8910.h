/* AY-3-8910 and YM2149 rendered in software: three square tones, the 17-bit noise register,
 * the mixer register, the envelope generator with its 16 shapes (16 steps a cycle on the AY,
 * 32 on the YM), and each chip's own volume curve. A tune with two chips gets two of these. */
#ifndef LUTEBOX_AY8910_H
#define LUTEBOX_AY8910_H

#include <stdint.h>

#include "chip.h"
#include "placement.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The reset flags from the header: chip type (0x78) and AY flags (0x79). Types from 0x10 up
 * are the YM2149 family; flag bit 4 halves a YM's clock (its pin 26). */
#define AY_FLAGS(chip_type, ay_flags) ((uint32_t)(chip_type) | ((uint32_t)(ay_flags) << 8))
#define AY_TYPE_YM2149 0x10
#define AY_FLAG_YM_HALF_CLOCK 0x10
/* Not from a header: the YM2149 at half its level, as the SSG inside Yamaha's FM chips. */
#define AY_HALF_LEVEL 0x10000u

/* A channel swings between plus and minus half its level; three at the top make
 * CHIP_FULL_SCALE. */
#define AY_CHANNEL_PEAK (CHIP_FULL_SCALE / 3)

typedef struct ay8910 {
    uint64_t unit;         /* chip_time_unit of the (divided) clock */
    const int16_t* curve;  /* level per envelope step: 16 entries (AY) or 32 (YM) */
    uint32_t tone_left[3]; /* time to each tone's next flip */
    uint32_t tone_half[3];
    uint32_t noise_left, noise_step;
    uint32_t env_left, env_step;
    uint32_t rng; /* the noise register; bit 0 is the output */
    uint8_t tone_high[3];
    uint8_t regs[16];
    uint8_t env_steps;   /* 16 or 32 */
    uint8_t env_pos;     /* steps done in this cycle */
    uint8_t env_up;      /* rising now */
    uint8_t env_holding; /* the cycle is over for good: env_level holds */
    uint8_t env_level;
    uint8_t ym;
} ay8910;

void ay8910_reset(void* chip, uint32_t clock, uint32_t flags, uint32_t rate);
/* A write of `value` to register `reg` (0-15; the I/O ports 14 and 15 do nothing). */
LUTEBOX_OVERLAY(ay8910) void ay8910_write(void* chip, uint8_t port, uint8_t reg, uint8_t value);
LUTEBOX_OVERLAY(ay8910) void ay8910_render(void* chip, chip_frame* out, uint32_t samples);
/* The clock times `mul` / `div` from now on, the registers kept: the SSG inside Yamaha's FM
 * chips, whose prescaler a tune may set. */
void ay8910_scale_clock(ay8910* a, uint32_t mul, uint32_t div);
void ay8910_set_rate(void* chip, uint32_t old_rate, uint32_t new_rate);

extern const chip_ops ay8910_ops;
/* Level (peak to peak) per volume step: the AY's 16 steps as measured on a real chip, the
 * YM's 32 steps of 1.5 dB; 0 is silent on both. A fixed volume v plays step v on the AY and
 * step 2v + 1 on the YM. */
extern const int16_t ay8910_curve[16];
extern const int16_t ym2149_curve[32];
extern const int16_t ym2149_half_curve[32];

#ifdef __cplusplus
}
#endif

#endif
