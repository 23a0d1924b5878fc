/* The tune's PCM for the YM2612's DAC: the bank that the tune's data blocks of type 0 make up
 * together (read where the blocks lie in the tune, never copied), the bank pointer of the 0x8n
 * and 0xE0 commands, and the DAC streams of commands 0x90 to 0x95, which write the bank's bytes
 * to a chip register at a rate of their own.
 *
 * All of it is plain state inside the interpreter, so that a copy of the interpreter (a seek's
 * remembered point) carries the bank pointer and the streams with it. The bank keeps no table of
 * blocks: it notes runs of blocks that follow each other in the tune (usually one run at the
 * tune's start) and walks their headers when a read leaves the block it was in. */
#ifndef LUTEBOX_PCM_STREAM_H
#define LUTEBOX_PCM_STREAM_H

#include <stdint.h>

#include "placement.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The data block type of the YM2612's PCM, the only bank the player reads. */
#define PCM_BANK_YM2612 0x00
/* Runs of adjacent blocks the bank notes (tunes keep their blocks together at the start);
 * blocks past them count but read as nothing. */
#define PCM_RUNS 1
/* Streams to the YM2612 that the player keeps: tunes use one for its DAC (one YM2612 plays);
 * the set-up of a further one is ignored, as are streams to other chips, which take no slot. */
#define PCM_STREAMS 1
/* Stream id 0xFF is no stream (and stops them all in 0x94). */
#define PCM_NO_STREAM 0xFFu

/* The block a read found last: reads inside it need no walk. */
typedef struct pcm_cursor {
    uint32_t data;  /* offset in the tune of the block's first byte */
    uint32_t start; /* bank offset of that byte */
    uint32_t size;  /* 0: no block yet */
} pcm_cursor;

/* Blocks that follow each other in the tune with nothing between them. */
typedef struct pcm_run {
    uint32_t at;    /* offset in the tune of its first 0x67 command */
    uint32_t start; /* bank offset of its first byte */
    uint32_t size;  /* bytes of bank it holds */
    uint16_t first; /* number of its first block in the bank (for 0x95) */
    uint16_t blocks;
} pcm_run;

/* A slot is in use once a set-up command gave it a stream (PCM_SET_UP), so that zeroed state
 * has no streams. */
enum { PCM_RUNNING = 1, PCM_LOOP = 2, PCM_REVERSE = 4, PCM_SET_UP = 8 };

typedef struct pcm_stream {
    uint8_t id;
    uint8_t chip; /* the VGM chip id the writes go to */
    uint8_t port, reg;
    uint8_t bank;  /* the data block type it reads */
    uint8_t step;  /* bytes between two writes, never 0 */
    uint8_t base;  /* added to the start offset */
    uint8_t mode;  /* PCM_SET_UP | PCM_RUNNING | PCM_LOOP | PCM_REVERSE */
    uint32_t rate; /* writes a second; 0 holds the stream */
    /* 44100 / rate and its remainder: write k of a pass falls at floor(k * 44100 / rate)
     * samples after the start, with no error however long it plays. */
    uint16_t interval, interval_rest;
    uint32_t rest;  /* remainder so far, below rate */
    uint32_t due;   /* tune sample of the next write */
    uint32_t start; /* bank offset of the first write of a pass */
    uint32_t count; /* writes of a pass */
    uint32_t done;  /* writes of this pass so far */
    pcm_cursor cursor;
} pcm_stream;

typedef struct vgm_pcm {
    uint32_t size;     /* bytes in the bank */
    uint32_t last_at;  /* offset of the last block taken: blocks seen again on a loop add nothing */
    uint32_t pos;      /* the bank pointer of 0x8n and 0xE0 */
    uint16_t blocks;   /* blocks in the bank */
    uint8_t runs;      /* runs noted */
    uint8_t playing;   /* bit per stream slot: running at a rate above 0 */
    pcm_cursor cursor; /* of the bank pointer */
    pcm_run run[PCM_RUNS];
    pcm_stream stream[PCM_STREAMS];
} vgm_pcm;

/* Takes the data block whose 0x67 command lies at offset `at` of the tune (`size` bytes that
 * the tune holds whole) into the bank when it is of type PCM_BANK_YM2612. */
LUTEBOX_COLD void pcm_add_block(vgm_pcm* b, uint8_t type, uint32_t at, uint32_t size);

/* Points `c` at the block that holds bank offset `offset`; 0 when the bank has no byte there. */
LUTEBOX_COLD int pcm_locate(const vgm_pcm* b, const uint8_t* d, pcm_cursor* c, uint32_t offset);

/* The bank's byte at `offset`, or -1 when it has none. */
static inline int pcm_byte(const vgm_pcm* b, const uint8_t* d, pcm_cursor* c, uint32_t offset) {
    if (offset - c->start >= c->size && !pcm_locate(b, d, c, offset)) {
        return -1;
    }
    return d[c->data + (offset - c->start)];
}

/* The seek 0xE0 and the stream commands 0x90 to 0x95 with their operand bytes `a`, run at tune
 * sample `now`.
 * `chips` are the VGM_HAS bits of the chips whose writes go out: streams to others are
 * ignored. */
LUTEBOX_COLD void pcm_stream_command(vgm_pcm* b, const uint8_t* d, uint8_t cmd, const uint8_t* a,
                                     uint32_t now, uint32_t chips);

/* The slot of the playing stream whose write comes first, or -1 when none plays. */
static inline int pcm_next_stream(const vgm_pcm* b) {
#if PCM_STREAMS == 1
    /* The one slot: this runs before every command while a stream plays. */
    return b->playing != 0 ? 0 : -1;
#else
    int next = -1;
    for (uint32_t bits = b->playing; bits != 0; bits &= bits - 1) {
        int i = __builtin_ctz(bits);
        if (next < 0 || b->stream[i].due < b->stream[next].due) {
            next = i;
        }
    }
    return next;
#endif
}

/* Moves stream `s` on past the write it made: to the next byte and the next write's time, or
 * to its end (from the start again when it loops). */
static inline void pcm_stream_advance(vgm_pcm* b, uint32_t slot) {
    pcm_stream* s = &b->stream[slot];
    if (++s->done >= s->count) {
        s->done = 0;
        if ((s->mode & PCM_LOOP) == 0) {
            s->mode &= (uint8_t)~PCM_RUNNING;
            b->playing &= (uint8_t) ~(1u << slot);
            return;
        }
    }
    s->due += s->interval;
    s->rest += s->interval_rest;
    if (s->rest >= s->rate) {
        s->rest -= s->rate;
        s->due++;
    }
}

/* Bank offset of the byte stream `s` writes next. */
static inline uint32_t pcm_stream_offset(const pcm_stream* s) {
    uint32_t k = (s->mode & PCM_REVERSE) ? s->count - 1 - s->done : s->done;
    return s->start + k * s->step;
}

#ifdef __cplusplus
}
#endif

#endif
