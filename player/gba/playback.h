/* Playing one tune: the timer that drives the interpreter, and the register back end. The
 * main loop calls these with the timer interrupt kept out while it changes the state. */
#ifndef LUTEBOX_PLAYBACK_H
#define LUTEBOX_PLAYBACK_H

#include <stdint.h>

#include "../core/placement.h"
#include "../core/vgm.h"

void playback_init(void);
/* Starts a tune from its beginning. Returns 0, or -1 when it is not playable (sound off). */
int playback_start(const uint8_t* data, uint32_t size);
void playback_stop(void);
void playback_pause(int paused);
/* Renders the Direct Sound buffers that are free; the main loop calls it every frame. */
void playback_render(void);
/* Moves the tune that plays (or is paused) to tune sample `target`: forward by running the
 * commands in between silently, back by running them silently from the start. The next
 * tune's end comes as usual when `target` lies past it. */
void playback_seek(uint32_t target);
/* The level of each voice of the tune's chips (see core/meters.h): the Game Boy's first, then
 * the software chips', METER_GAP between two chips, at most `room` entries; returns how many. */
unsigned playback_meters(uint8_t* levels, unsigned room);
/* Samples played of the current tune. */
uint32_t playback_position(void);
/* 1 once the tune has played to its end (or its fade has ended). */
int playback_finished(void);
/* The output rate of the software chips of the tune that plays (Hz), 0 when it has none. */
uint32_t playback_rate(void);
/* Changes of rate while tunes played, since power-on. */
uint32_t playback_rate_changes(void);

/* The CPU clock counter (timers 2 and 3 chained), and the cycles the sound interrupt has
 * used since the start. */
LUTEBOX_HOT uint32_t cycles_now(void);
uint32_t playback_irq_cycles(void);
/* Direct Sound buffers that were not rendered in time, since power-on. */
uint32_t playback_underruns(void);

/* Called by the interrupt handler on every timer 1 tick (8 Direct Sound samples). */
LUTEBOX_HOT void sound_tick(void);

#endif
