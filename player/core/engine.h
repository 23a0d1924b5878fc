/* The software half of the player's sound: a tune's interpreter driving the software chips its
 * header names, rendered a frame's buffer at a time into 8-bit stereo for the Direct Sound
 * FIFOs. Each register write takes effect at its own sample in the output: the buffer is
 * rendered up to the write's time, the write applied, and rendering goes on.
 *
 * Output runs at one of the rates of engine_rate.h, first chosen at the tune's start from its
 * chips and then moved between two buffers as the player finds what they cost (engine_set_rate):
 * one sample every `sample_cycles` CPU cycles, a whole number of samples to a GBA frame, so
 * that the buffers stay aligned to the frames. The tune's 44,100 Hz clock maps onto it with
 * exact remainders, so nothing drifts over any length.
 *
 * The highest rate is 2^24 / 924 Hz (about 18,157 Hz, 304 samples a frame). At 2^24 / 532 Hz
 * (31,536 Hz, 528 a frame) every chip's typical tune takes more of the CPU than it may
 * (player_cpu_bench: SN76489 18 %, AY-3-8910 21 %, NES APU with DPCM 39 %, SCC 21 % of a
 * frame); the chips cost about in proportion to the samples they render. */
#ifndef LUTEBOX_ENGINE_H
#define LUTEBOX_ENGINE_H

#include <stdint.h>

#include "ay8910.h"
#include "chip.h"
#include "engine_rate.h"
#include "mixer.h"
#include "nesapu.h"
#include "opn.h"
#include "placement.h"
#include "scc.h"
#include "sn76489_synth.h"
#include "vgm.h"
#include "ym2151.h"
#include "ym2413.h"
#include "ym2612.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The highest rate, and so the most samples a frame: what the buffers are sized for. */
#define ENGINE_SAMPLE_CYCLES 924u
#define ENGINE_RATE 18157u /* 2^24 / 924 to 9 parts in a million */
#define ENGINE_FRAME_SAMPLES (ENGINE_FRAME_CYCLES / ENGINE_SAMPLE_CYCLES) /* 304 */
/* The most commands one buffer runs: a tune that writes more plays slower than real time (see
 * VGM_MAX_LAG) instead of taking the whole CPU. A write costs about 300 cycles on the GBA with
 * its share of rendering, so 512 of them (154,000 cycles) and the buffer's sound at the rate the
 * player steps down to keep a frame's work under one frame (player_cpu_bench's stress tunes).
 * 512 and not fewer: a Mega Drive tune that feeds its DAC by 0x8n at 22 kHz writes 369 bytes a
 * frame beside its FM writes, and must not fall behind. */
#define ENGINE_BUFFER_COMMANDS 512u

typedef struct engine {
    vgm_player player;
    chip_mixer mixer;
    uint32_t chips; /* VGM_HAS bits of the software chips that play */
    /* The tune's rate (engine_rates): a sample every sample_cycles, frame_samples a buffer. */
    uint32_t sample_cycles;
    uint32_t sample_reciprocal; /* 2^32 / sample_cycles, rounded up */
    uint32_t frame_samples;
    uint32_t rate_hz;
    uint8_t rate_index;
    uint8_t too_heavy; /* over the budget even at the lowest rate */
    uint32_t rendered; /* samples of the current buffer rendered so far */
    uint32_t mixed;    /* of them, those already turned into output samples */
    int8_t* left;      /* the output buffer that renders now */
    int8_t* right;
    uint32_t buffer_start;  /* output sample at which the current buffer starts */
    uint32_t tune_fraction; /* the tune's clock at the buffer's start, below a sample (2^-24) */
    /* The tune's clock mapped onto output samples: tune sample map_due is output sample
     * map_out, plus map_cycle_fraction / 44100 cycles and map_sample_fraction /
     * sample_cycles samples. */
    uint32_t map_due, map_out, map_cycle_fraction, map_sample_fraction;
    /* Before the chips' states, which grow with every chip: the hot code reaches the buffer at
     * an offset that one instruction adds. */
    chip_frame acc[ENGINE_FRAME_SAMPLES];
    const chip_ops* ops[VGM_SOFT_CHIPS];
    void* state[VGM_SOFT_CHIPS];
    sn_synth sn[2];
    ay8910 ay[2];
    nesapu nes[2];
    scc scc[2];
    /* The FM chips never play together (their code shares one place in fast memory, see
     * overlays.h; the header check refuses such tunes), so their states belong in one union:
     * this is fast memory, and every copy of the engine kept for seeking carries it. The NES
     * APU stays apart, as it may play beside one of them. */
    union {
        ym2612 ym2612; /* one: two would not fit a frame's time */
        ym2151 opm;    /* one: a second would take more than the CPU has */
        ym2413 opll;   /* one plays: a second is more than the frame holds */
        opn opn;       /* the YM2203, YM2608 or YM2610: the YM2612's core and an SSG */
    };
} engine;

/* Starts `data` (with `info` from vgm_read_info) on the software chips its header names, at
 * the rate engine_pick_rate gives them; the tune's other chips get nothing from this
 * interpreter. */
void engine_start(engine* e, const uint8_t* data, const vgm_info* info);
/* The same at the rate engine_rates[rate_index]. */
void engine_start_at(engine* e, const uint8_t* data, const vgm_info* info, uint32_t rate_index);
/* Renders the next frame_samples samples into `left` and `right`. */
LUTEBOX_HOT void engine_render(engine* e, int8_t* left, int8_t* right);

/* Moves the output to the rate engine_rates[rate_index] from the next buffer on (call it between
 * two engine_render calls): the tune's time and every chip's sound carry over unchanged.
 * Returns 1 when the rate changed, 0 when it was that rate already or one of the tune's chips
 * cannot change its rate. */
int engine_set_rate(engine* e, uint32_t rate_index);
/* 1 when every software chip of the tune can change its rate while it plays. */
int engine_can_change_rate(const engine* e);

/* Runs the tune's commands silently up to tune sample `target` (the chips take every write but
 * render nothing), so that the next buffer starts there. A `target` behind the interpreter's
 * time leaves it where it is. */
void engine_skip(engine* e, uint32_t target);
/* The same in parts: runs at most `budget` of the commands up to `target` (a seek spread over
 * frames); returns 1 once the interpreter stands at `target` (or the tune has ended). Then
 * engine_skip_done makes the next buffer start there. */
int engine_skip_some(engine* e, uint32_t target, uint32_t budget);
void engine_skip_done(engine* e);

/* Output sample at which tune sample `due` plays; `due` never goes back between calls. */
LUTEBOX_HOT uint32_t engine_output_position(engine* e, uint32_t due);

#ifdef __cplusplus
}
#endif

#endif
