/* Direct Sound: 8-bit stereo samples from three frame-sized buffers, left through DMA 1 to
 * FIFO A, right through DMA 2 to FIFO B, one sample every few hundred cycles (timer 0) at the
 * tune's rate (engine_rate.h).
 *
 * Timer 1 counts timer 0's samples and interrupts every DSOUND_TICK_SAMPLES of them; that is
 * the player's sound tick. Every frame's samples the tick points both DMAs at the next
 * rendered buffer. The main loop renders the buffers ahead of the one that plays; when none is
 * ready in time the tick plays silence instead and counts an underrun. */
#ifndef LUTEBOX_DSOUND_H
#define LUTEBOX_DSOUND_H

#include <stdint.h>

#include "../core/engine.h"
#include "../core/placement.h"

#define DSOUND_BUFFERS 3u
#define DSOUND_TICK_SAMPLES 8u
/* A switch to the next buffer comes this many samples before the buffer that played ends (the
 * FIFOs hold them): until then that one is still heard. */
#define DSOUND_SWITCH_LEAD 29u
/* The tick at the highest rate; lower rates space the ticks out (dsound_tick_cycles). */
#define DSOUND_TICK_CYCLES (DSOUND_TICK_SAMPLES * ENGINE_SAMPLE_CYCLES)

/* The rate of the next start: a sample every `sample_cycles`, `frame_samples` a buffer (one
 * of engine_rates). Only while stopped. */
void dsound_set_rate(uint32_t sample_cycles, uint32_t frame_samples);
/* The rate of the buffers rendered from now on, while the sound plays: each buffer plays at
 * the rate it was rendered at, the change falling exactly between two buffers. */
void dsound_set_render_rate(uint32_t sample_cycles, uint32_t frame_samples);
/* The sample time of the buffer that plays now. */
uint32_t dsound_playing_cycles(void);
/* Cycles between two sound ticks at that rate. */
uint32_t dsound_tick_cycles(void);

/* Stops sound and empties the buffers. */
void dsound_stop(void);
/* Starts the samples and the ticks with the buffers rendered so far. `gb_share` is what the
 * Game Boy channels' share of the mix starts as (SND_PSG_*); `full` gives the FIFOs the full
 * share (a tune without Game Boy channels) rather than half. */
void dsound_start(uint16_t gb_share, int full);
/* Holds or lets go the sample clock: the FIFOs keep what they hold. */
void dsound_pause(int paused);

/* The buffer to render next, or 0 while all are rendered or playing. dsound_rendered hands
 * it over. */
int8_t* dsound_free_left(void);
int8_t* dsound_free_right(void);
void dsound_rendered(void);
/* Buffers rendered and buffers that started playing since the start. */
uint32_t dsound_rendered_count(void);
uint32_t dsound_started_count(void);
/* Buffers that were not ready in time, since power-on. */
uint32_t dsound_underruns(void);

/* The tick's part: called by the sound tick; returns 1 when a new buffer started. */
LUTEBOX_HOT int dsound_tick(void);

#endif
