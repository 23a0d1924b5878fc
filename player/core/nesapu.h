/* The NES APU (2A03) rendered in software: two pulses with envelope, sweep and length counter,
 * the triangle with its linear counter, the noise in both modes, the DMC playing samples, the
 * frame counter in its 4- and 5-step modes, and the NES's nonlinear mixer.
 *
 * The DMC reads its samples straight from the tune's data blocks: nesapu_map gives it a
 * pointer into the tune (in ROM on the GBA) for a range of CPU addresses; nothing is copied. */
#ifndef LUTEBOX_NESAPU_H
#define LUTEBOX_NESAPU_H

#include <stdint.h>

#include "chip.h"
#include "placement.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Ranges of CPU memory a tune's data blocks can fill at once. */
#define NESAPU_MAX_BLOCKS 8

typedef struct nesapu_block {
    const uint8_t* data;
    uint16_t last;    /* offset of its last byte: its size less one */
    uint16_t address; /* CPU address of data[0] */
} nesapu_block;

/* The voices as the meters count them. */
enum { NESAPU_PULSE1 = 0, NESAPU_PULSE2, NESAPU_TRIANGLE, NESAPU_NOISE, NESAPU_DMC, NESAPU_VOICES };

typedef struct nesapu_pulse {
    uint32_t left, high; /* the wave's edges, as a chip_square */
    uint32_t high_len, low_len;
    uint32_t step;   /* one of the sequencer's eight steps */
    uint16_t period; /* timer period, 11 bits */
    uint8_t regs[4];
    uint8_t length;
    uint8_t env_start, env_divider, env_decay;
    uint8_t sweep_divider, sweep_reload;
} nesapu_pulse;

typedef struct nesapu_triangle {
    uint32_t left, step; /* time to the next of its 32 steps, and between two steps */
    uint16_t period;
    uint8_t regs[4];
    uint8_t pos; /* 0 .. 31 */
    uint8_t length, linear, linear_reload;
} nesapu_triangle;

/* The noise's timing for one of its 16 periods, worked out at reset so that no write or
 * sample divides: the time between two shifts, and for steps shorter than a sample the shifts
 * per sample (q or q + 1, r being what is left of a sample after q steps). */
typedef struct nesapu_noise_rate {
    uint32_t step, q, r;
} nesapu_noise_rate;

typedef struct nesapu_noise {
    uint32_t left; /* time to the next shift */
    uint8_t rate;  /* period index */
    uint16_t lfsr; /* 15 bits; bit 0 set silences the output */
    uint8_t regs[4];
    uint8_t length;
    uint8_t env_start, env_divider, env_decay;
} nesapu_noise;

typedef struct nesapu_dmc {
    uint32_t left, step; /* time to the next output bit, and between two bits */
    uint16_t address;    /* next byte to read */
    uint16_t bytes_left;
    uint8_t regs[4];
    uint8_t level;     /* 7-bit output */
    uint8_t shift;     /* bits of the byte that plays */
    uint8_t bits_left; /* bits still to play in this round of eight */
    uint8_t silent;    /* this round of eight had no byte to play */
} nesapu_dmc;

typedef struct nesapu {
    uint64_t unit; /* chip_time_unit of the CPU clock */
    nesapu_pulse pulse[2];
    nesapu_triangle triangle;
    nesapu_noise noise;
    nesapu_dmc dmc;
    uint32_t frame_left; /* time to the next step of the frame counter */
    uint8_t frame_step;  /* the step that comes next */
    uint8_t five_step;   /* the frame counter's mode */
    uint8_t enabled;     /* $4015: bits 0-4 for pulse 1, pulse 2, triangle, noise, DMC */
    uint8_t block_count;
    /* What the meters show: each voice's loudest level (0 .. 15) heard in the meter window that
     * runs, and in the one before. A window closes at every fourth quarter frame (a frame of
     * the NES in the 4-step mode), so the two span at least that long: a note that sounds
     * between two reads of the meters, a frame apart, shows all the same. */
    uint8_t heard[NESAPU_VOICES], held[NESAPU_VOICES];
    uint8_t meter_quarters; /* quarter frames of the window that runs */
    nesapu_block blocks[NESAPU_MAX_BLOCKS];
    nesapu_noise_rate noise_rates[16];
} nesapu;

/* flags: none yet (0). The APU starts as an NSF player leaves it for the tune: pulses, triangle
 * and noise on ($0F in $4015), the DMC off, the frame counter in its 4-step mode. */
void nesapu_reset(void* chip, uint32_t clock, uint32_t flags, uint32_t rate);
/* A write to $4000 + reg (reg 0x00-0x17); other registers (the FDS) are ignored. */
LUTEBOX_OVERLAY(nesapu) void nesapu_write(void* chip, uint8_t port, uint8_t reg, uint8_t value);
LUTEBOX_OVERLAY(nesapu) void nesapu_render(void* chip, chip_frame* out, uint32_t samples);
/* Lets the DMC read `size` bytes at `data` as CPU memory from `address` on (a tune's 0xC2 data
 * block: its first two bytes are the address, the rest the data). A later range covers an
 * earlier one where they overlap. Returns 0, or -1 when all ranges are taken. Unmapped
 * memory reads as 0. */
int nesapu_map(nesapu* apu, uint16_t address, const uint8_t* data, uint32_t size);

extern const chip_ops nesapu_ops;

#ifdef __cplusplus
}
#endif

#endif
