#include "dsound.h"

#include "../core/tick_clock.h"
#include "hw.h"

/* Sized for the most samples a frame; a tune's rate may use fewer. */
#define FRAME_MAX ENGINE_FRAME_SAMPLES

/* In EWRAM: the DMA reads them at its own pace, the CPU writes each byte once. */
__attribute__((section(".sbss"), aligned(4))) static int8_t left[DSOUND_BUFFERS][FRAME_MAX];
__attribute__((section(".sbss"), aligned(4))) static int8_t right[DSOUND_BUFFERS][FRAME_MAX];
__attribute__((section(".sbss"), aligned(4))) static int8_t silence[FRAME_MAX];

static volatile uint32_t rendered;
static volatile uint32_t started;
static volatile uint32_t underruns;
static volatile uint32_t ticks_to_switch;
static uint32_t running;
/* The rate that plays now: a sample every sample_cycles, frame samples a buffer. */
static uint32_t sample_cycles = ENGINE_SAMPLE_CYCLES;
static uint32_t frame = FRAME_MAX;
/* The rate of each buffer, as it was rendered, and of the next render. In EWRAM: read once a
 * buffer, and fast memory is short. */
__attribute__((section(".sbss"))) static uint16_t buffer_cycles[DSOUND_BUFFERS];
__attribute__((section(".sbss"))) static uint16_t buffer_frame[DSOUND_BUFFERS];
__attribute__((section(".sbss"))) static uint16_t render_cycles;
__attribute__((section(".sbss"))) static uint16_t render_frame;
/* A buffer of another rate has started: the next tick comes with the old buffer's last sample,
 * and sets the new rate's sample time from there on. */
__attribute__((section(".sbss"))) static volatile uint8_t rate_change_due;

/* The first tick comes FIRST_TICK_SAMPLES after the start, then one every DSOUND_TICK_SAMPLES.
 * A FIFO asks its DMA for 16 bytes whenever it has 16 or fewer left after a sample, so the
 * DMA reads a buffer's last bytes some samples before they play: 32 bytes after two samples,
 * 16 more every 16 samples, the whole first buffer by sample frame - 30 and the next 16 bytes
 * at frame - 14. The first switch comes just after the first buffer is read whole; from then
 * on each comes a whole frame later, at the same point between two of the DMA's reads, so the
 * DMA reads every buffer whole and nothing past it, and a switch has most of 16 samples to
 * happen before the next read. (Were the reads to fall otherwise, only the first buffer would
 * lose or repeat a few samples: each later one is still read whole.) All this holds for every
 * frame length that is a multiple of 16 samples, as every rate's is (engine_rate.h). */
#define FIRST_TICK_SAMPLES 3u
#define FIRST_SWITCH_BEFORE_END DSOUND_SWITCH_LEAD
_Static_assert((FIRST_SWITCH_BEFORE_END + FIRST_TICK_SAMPLES) % DSOUND_TICK_SAMPLES == 0,
               "the first switch falls on a tick");
_Static_assert(16u % DSOUND_TICK_SAMPLES == 0, "a switch every frame falls on a tick");
_Static_assert(DSOUND_TICK_CYCLES == TICK_CYCLES, "the sound tick is the tick of tick_clock.h");

static uint32_t first_switch_ticks(void) {
    return (frame - FIRST_SWITCH_BEFORE_END - FIRST_TICK_SAMPLES) / DSOUND_TICK_SAMPLES + 1u;
}

/* Timer 1 counts timer 0's samples: the next tick after `samples`, then one every
 * DSOUND_TICK_SAMPLES. Stopped and started between two samples, it loses none. */
/* In ROM (LUTEBOX_COLD): it runs at a start and at a change of rate only. */
LUTEBOX_COLD static void restart_ticks(uint32_t samples) {
    REG_TM1CNT_H = 0;
    REG_TM1CNT_L = (uint16_t)(65536u - samples);
    REG_TM1CNT_H = TM_CASCADE | TM_IRQ | TM_ENABLE;
    REG_TM1CNT_L = (uint16_t)(65536u - DSOUND_TICK_SAMPLES); /* from the first overflow on */
}

#define DMA_FIFO (DMA_DEST_FIXED | DMA_REPEAT | DMA_32BIT | DMA_START_FIFO | DMA_ENABLE)

static void point_dmas(const int8_t* l, const int8_t* r) {
    REG_DMA1CNT_H = 0;
    REG_DMA2CNT_H = 0;
    REG_DMA1SAD = (uint32_t)l;
    REG_DMA2SAD = (uint32_t)r;
    REG_DMA1CNT_H = DMA_FIFO;
    REG_DMA2CNT_H = DMA_FIFO;
}

void dsound_stop(void) {
    REG_TM0CNT_H = 0;
    REG_TM1CNT_H = 0;
    REG_DMA1CNT_H = 0;
    REG_DMA2CNT_H = 0;
    running = 0;
    rendered = 0;
    started = 0;
    for (uint32_t b = 0; b < DSOUND_BUFFERS; b++) {
        for (uint32_t i = 0; i < FRAME_MAX; i++) {
            left[b][i] = 0;
            right[b][i] = 0;
        }
    }
}

void dsound_set_rate(uint32_t cycles, uint32_t samples) {
    sample_cycles = cycles;
    frame = samples;
    render_cycles = (uint16_t)cycles;
    render_frame = (uint16_t)samples;
}

void dsound_set_render_rate(uint32_t cycles, uint32_t samples) {
    render_cycles = (uint16_t)cycles;
    render_frame = (uint16_t)samples;
}

uint32_t dsound_tick_cycles(void) {
    return DSOUND_TICK_SAMPLES * sample_cycles;
}

void dsound_start(uint16_t gb_share, int full) {
    REG16(SND_SOUNDCNT_H) =
        (uint16_t)(gb_share | (full ? SND_DSA_FULL | SND_DSB_FULL : 0) | SND_DSA_LEFT |
                   SND_DSB_RIGHT | SND_DSA_RESET | SND_DSB_RESET);
    REG_DMA1DAD = REG_BASE + SND_FIFO_A;
    REG_DMA2DAD = REG_BASE + SND_FIFO_B;
    /* The sound starts at the first buffer's rate (a seek may have rendered it at another). */
    if (started < rendered) {
        sample_cycles = buffer_cycles[0];
        frame = buffer_frame[0];
        point_dmas(left[0], right[0]);
        started = 1;
    } else {
        point_dmas(silence, silence);
    }
    rate_change_due = 0;
    ticks_to_switch = first_switch_ticks();
    restart_ticks(FIRST_TICK_SAMPLES);
    REG_TM0CNT_H = 0;
    REG_TM0CNT_L = (uint16_t)(65536u - sample_cycles);
    REG_TM0CNT_H = TM_PRESCALE_1 | TM_ENABLE;
    running = 1;
}

void dsound_pause(int paused) {
    if (running) {
        REG_TM0CNT_H = paused ? 0 : TM_PRESCALE_1 | TM_ENABLE;
    }
}

int8_t* dsound_free_left(void) {
    return rendered - started < DSOUND_BUFFERS - 1 ? left[rendered % DSOUND_BUFFERS] : 0;
}

int8_t* dsound_free_right(void) {
    return rendered - started < DSOUND_BUFFERS - 1 ? right[rendered % DSOUND_BUFFERS] : 0;
}

void dsound_rendered(void) {
    uint32_t slot = rendered % DSOUND_BUFFERS;
    buffer_cycles[slot] = render_cycles;
    buffer_frame[slot] = render_frame;
    rendered = rendered + 1;
}

uint32_t dsound_playing_cycles(void) {
    return sample_cycles;
}

uint32_t dsound_rendered_count(void) {
    return rendered;
}

uint32_t dsound_started_count(void) {
    return started;
}

uint32_t dsound_underruns(void) {
    return underruns;
}

/* A change of rate between two buffers. The switch to the new buffer comes
 * FIRST_SWITCH_BEFORE_END samples before the old one's end (the FIFOs still hold its last
 * samples), so the sample time may change only once the old buffer's last sample has begun:
 * timer 0 takes a new reload at its next overflow, and that overflow begins the new buffer's
 * first sample. The tick is moved to that last sample's overflow, and from there the ticks run
 * as from a start (the first after FIRST_TICK_SAMPLES), the grid every buffer keeps. Every
 * sample thus lasts its own rate's time, and each buffer a frame, whatever the rates. */
LUTEBOX_COLD static void change_rate_now(void) {
    REG_TM0CNT_L = (uint16_t)(65536u - sample_cycles);
    restart_ticks(FIRST_TICK_SAMPLES);
    ticks_to_switch = first_switch_ticks();
    rate_change_due = 0;
}

/* The buffer in `slot` has just been switched to: when it is of another rate than the one
 * that plays, the next tick comes with the old buffer's last sample. Once a frame, in ROM. */
LUTEBOX_COLD static void follow_rate(uint32_t slot) {
    if (buffer_cycles[slot] == sample_cycles) {
        return;
    }
    sample_cycles = buffer_cycles[slot];
    frame = buffer_frame[slot];
    rate_change_due = 1;
    ticks_to_switch = 1;
    restart_ticks(FIRST_SWITCH_BEFORE_END);
}

LUTEBOX_HOT int dsound_tick(void) {
    if (--ticks_to_switch != 0) {
        return 0;
    }
    if (rate_change_due) {
        change_rate_now();
        return 0;
    }
    ticks_to_switch = frame / DSOUND_TICK_SAMPLES;
    if (started < rendered) {
        uint32_t slot = started % DSOUND_BUFFERS;
        point_dmas(left[slot], right[slot]);
        started = started + 1;
        follow_rate(slot);
    } else {
        point_dmas(silence, silence);
        underruns = underruns + 1;
    }
    return 1;
}
