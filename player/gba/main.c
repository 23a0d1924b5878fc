/* lutebox: a menu of the tunes in the archive behind the player image, and their playback.
 * Keys are read once a frame, at the vertical blank. */
#include "../core/engine.h"
#include "../core/meters.h"
#include "../core/playorder.h"
#include "../core/tick_clock.h"
#include "hw.h"
#include "menu.h"
#include "playback.h"
#include "screen.h"
#include "sleep.h"
#include "sram.h"
#include "status.h"
#include "tunes.h"

extern void irq_handler(void);

__attribute__((section(".status"))) volatile status_block status;

static menu_view view;
static uint16_t keys_before;
static uint16_t held_frames;
/* L and R pressed together change the play mode; so that the chord does not also change the
 * tune, each shoulder alone acts when it is let go, and not after it was part of a chord. */
#define SHOULDERS (KEY_L | KEY_R)
static int shoulders_chorded;
/* The shuffle is seeded at the first key press, whose frame varies from one power-on to the
 * next. 8 KiB: in EWRAM, out of the fast memory the sound code needs. */
__attribute__((section(".sbss"))) static shuffle_state shuffle;
static int shuffle_seeded;
/* What the SRAM keeps: the last tune started, the mode, and the language shown first. */
static save_settings saved;
/* After this many frames without a key in the stopped state (5 minutes), the console sleeps. */
#define IDLE_SLEEP_FRAMES (5u * 60u * ((1u << CPU_CLOCK_SHIFT) / 64u) / (ENGINE_FRAME_CYCLES / 64u))
static uint32_t idle_frames;
/* Before the console sleeps, the status row says so for this many frames (2 s): a screen that
 * turns white at once looks like a crash. A key meanwhile keeps the console awake. */
#define SLEEP_NOTICE_FRAMES 120u
static uint32_t sleep_in; /* frames until the console sleeps; 0 when no sleep is due */

static void save_settings_now(void) {
    saved.tune = view.playing;
    saved.mode = (uint8_t)view.mode;
    saved.language = (uint8_t)view.language;
    sram_store(&saved);
}

/* Up and Down held down repeat after REPEAT_DELAY frames, every REPEAT_EVERY frames, so that
 * a long list can be walked; every other key acts once per press. */
#define REPEAT_DELAY 20
#define REPEAT_EVERY 4
#define REPEAT_KEYS (KEY_UP | KEY_DOWN)

/* While a tune plays, the menu draws until this far into a frame, from the vertical blank: the
 * rest is left to the meters (at most 3 % of a frame) and the loop's end, so that the loop is
 * back for the next frame's sound in time. A redraw that needs more goes on in the frames after.
 * With no sound to keep, the menu draws all it has at once (within a minute of cycles). */
#define MENU_DEADLINE (ENGINE_FRAME_CYCLES - ENGINE_FRAME_CYCLES / 16)
#define MENU_NO_DEADLINE (1u << 30)

/* Left and Right move the tune this far back or forward. */
#define SEEK_STEP (10u * VGM_SAMPLE_RATE)

static void wait_vblank(void) {
    __asm__ volatile("swi 0x05" ::: "r0", "r1", "r2", "r3", "memory");
}

static void play(int32_t index) {
    if (index < 0) {
        return;
    }
    view.notice = NOTICE_NONE;
    uint32_t size;
    const uint8_t* data = tune_data((uint32_t)index, &size);
    if (playback_start(data, size) != 0) {
        return;
    }
    view.playing = (uint32_t)index;
    view.cursor = (uint32_t)index;
    shuffle_heard(&shuffle, (uint32_t)index);
    save_settings_now();
    view.state = APP_PLAYING;
}

static void stop(void) {
    playback_stop();
    view.state = APP_STOPPED;
}

static uint32_t current(void) {
    return view.state == APP_STOPPED ? view.cursor : view.playing;
}

static void set_mode(play_mode mode) {
    view.mode = mode;
    /* A shuffle begins its round with the tune that plays, if any. */
    shuffle_restart(&shuffle, view.count, view.state == APP_STOPPED ? -1 : (int32_t)view.playing);
    save_settings_now();
}

static void handle_shoulders(uint16_t pressed, uint16_t down, uint16_t released) {
    if ((down & SHOULDERS) == SHOULDERS && (pressed & SHOULDERS)) {
        shoulders_chorded = 1;
        set_mode(play_mode_next(view.mode));
    }
    if (!shoulders_chorded) {
        if (released & KEY_L) {
            play(tune_find_playable((int32_t)current() - 1, -1));
        }
        if (released & KEY_R) {
            play(tune_find_playable((int32_t)current() + 1, 1));
        }
    }
    if ((down & SHOULDERS) == 0) {
        shoulders_chorded = 0;
    }
}

/* Up and Down move the highlight a tune; a fresh press goes round from one end of the list to
 * the other, a held key stops there. With L held they move it a page, with R held to the first
 * or the last tune; the shoulder then changes no tune when it is let go. */
static void move_cursor(uint16_t pressed, uint16_t down, uint16_t fresh) {
    uint16_t up = pressed & KEY_UP, dn = pressed & KEY_DOWN;
    if (!up && !dn) {
        return;
    }
    uint32_t last = view.count - 1;
    if (down & KEY_L) {
        shoulders_chorded = 1;
        if (up) {
            view.cursor = view.cursor > MENU_PAGE_TUNES ? view.cursor - MENU_PAGE_TUNES : 0;
        } else {
            view.cursor =
                last - view.cursor > MENU_PAGE_TUNES ? view.cursor + MENU_PAGE_TUNES : last;
        }
    } else if (down & KEY_R) {
        shoulders_chorded = 1;
        view.cursor = up ? 0 : last;
    } else if (up) {
        view.cursor = view.cursor > 0 ? view.cursor - 1 : (fresh & KEY_UP) ? last : 0;
    } else {
        view.cursor = view.cursor < last ? view.cursor + 1 : (fresh & KEY_DOWN) ? 0 : last;
    }
}

/* A on a tune plays it; on one the player cannot play, the status row says why. */
static void play_highlighted(void) {
    if (tune_find_playable((int32_t)view.cursor, 1) != (int32_t)view.cursor) {
        view.notice = NOTICE_UNPLAYABLE;
        view.notice_tune = view.cursor;
        return;
    }
    play((int32_t)view.cursor);
}

static void handle_keys(uint16_t pressed, uint16_t down, uint16_t released, uint16_t fresh) {
    if (pressed && !shuffle_seeded) {
        shuffle_seed(&shuffle, status.frames * 2654435761u ^ cycles_now());
        shuffle_seeded = 1;
    }
    if (fresh) {
        view.notice = NOTICE_NONE; /* a notice stands until the next key */
    }
    if (view.count == 0) {
        return;
    }
    move_cursor(pressed, down, fresh);
    if (pressed & KEY_A) {
        play_highlighted();
    }
    if ((pressed & KEY_B) && view.state != APP_STOPPED) {
        stop();
    }
    handle_shoulders(pressed, down, released);
    if ((pressed & (KEY_LEFT | KEY_RIGHT)) && view.state != APP_STOPPED) {
        uint32_t now = playback_position();
        if (pressed & KEY_RIGHT) {
            playback_seek(now + SEEK_STEP);
        } else {
            playback_seek(now > SEEK_STEP ? now - SEEK_STEP : 0);
        }
    }
    if (pressed & KEY_SELECT) {
        view.language = view.language == GD3_JAPANESE ? GD3_ENGLISH : GD3_JAPANESE;
        save_settings_now();
    }
    if ((pressed & KEY_START) && view.state != APP_STOPPED) {
        view.state = view.state == APP_PLAYING ? APP_PAUSED : APP_PLAYING;
        playback_pause(view.state == APP_PAUSED);
    }
}

/* At a tune's end the play mode chooses the next playable tune, or stops the player; returns
 * 1 when the last tune of the list has ended. */
static int follow_tune_end(void) {
    if (view.state != APP_PLAYING || !playback_finished()) {
        return 0;
    }
    int32_t next = play_order_next(view.mode, tunes_playable(), &shuffle, view.playing);
    if (next < 0) {
        stop();
        return view.mode == PLAY_ALL;
    }
    play(next);
    return 0;
}

/* The CPU clock less the cycles the sound interrupt took: the two read with no interrupt in
 * between, so that one that comes between them is neither lost nor taken off twice. */
static uint32_t cycles_outside_irq(void) {
    uint32_t irq, now;
    do {
        irq = playback_irq_cycles();
        now = cycles_now();
    } while (playback_irq_cycles() != irq);
    return now - irq;
}

/* The level meters, with their own cost in the status block (less the sound interrupt's). */
static void update_meters(void) {
    uint32_t start = cycles_outside_irq();
    uint8_t levels[MENU_METER_SLOTS];
    unsigned count = view.state == APP_STOPPED ? 0 : playback_meters(levels, MENU_METER_SLOTS);
    menu_draw_meters(levels, count);
    uint32_t sum = 0, voices = 0;
    for (unsigned i = 0; i < count; i++) {
        if (levels[i] != METER_GAP) {
            sum += levels[i];
            voices++;
        }
    }
    status.meter_voices = voices;
    status.meter_sum = sum;
    status.meter_cycles = cycles_outside_irq() - start;
}

/* The menu's redraw of what changed, with its own cost in the status block. */
static void draw_menu(uint32_t deadline) {
    uint32_t start = cycles_outside_irq();
    menu_draw(&view, deadline);
    status.menu_cycles = cycles_outside_irq() - start;
}

/* The scrolling of a long title, with its own cost in the status block. */
static void scroll_title(uint32_t deadline) {
    uint32_t start = cycles_outside_irq();
    menu_scroll_title(deadline);
    status.scroll_cycles = cycles_outside_irq() - start;
}

static void sleep_now(void) {
    status.asleep = 1;
    sleep_until_key();
    status.asleep = 0;
    idle_frames = 0;
    /* The key that woke the console only wakes it. */
    keys_before = KEY_MASK & ~REG_KEYINPUT;
}

/* Restores the last tune (highlighted, not playing), the mode and the language from the SRAM. */
static void restore_settings(void) {
    saved = sram_load();
    view.mode = (play_mode)saved.mode;
    view.language = saved.language;
    if (saved.tune < view.count) {
        view.cursor = saved.tune;
        view.playing = saved.tune;
    }
    shuffle_restart(&shuffle, view.count, -1);
}

static void init_interrupts(void) {
    REG_IME = 0;
    BIOS_IRQ_VECTOR = irq_handler;
    REG_DISPSTAT = DSTAT_VBLANK_IRQ;
    REG_IE = IRQ_VBLANK | IRQ_TIMER1;
    REG_IF = 0xFFFF;
    REG_IME = 1;
}

int main(void) {
    /* The status block is not zeroed at start (it lies outside .bss): every word from 0. */
    volatile uint32_t* word = (volatile uint32_t*)&status;
    for (uint32_t i = 0; i < sizeof status / sizeof *word; i++) {
        word[i] = 0;
    }
    status.mode = PLAY_ALL;
    status.magic = STATUS_MAGIC;

    screen_init();
    view.count = tunes_init();
    status.count = view.count;
    restore_settings();
    menu_init();
    playback_init();
    init_interrupts();
    keys_before = KEY_MASK & ~REG_KEYINPUT;

    uint32_t irq_seen = playback_irq_cycles();
    uint32_t main_cycles = 0;
    for (;;) {
        wait_vblank();
        uint32_t frame_start = cycles_now();
        /* The loop's own work is timed on the clock less the interrupt's cycles, and the
         * interrupt's own come from its running total: each cycle counts once. */
        uint32_t start = cycles_outside_irq();
        uint32_t irq_now = playback_irq_cycles();
        /* The last frame: the sound interrupt's cycles plus this loop's own work. */
        uint32_t used = (irq_now - irq_seen) + main_cycles;
        irq_seen = irq_now;
        /* First the sound for the frames to come, then the keys and the screen. */
        playback_render();

        uint16_t down = KEY_MASK & ~REG_KEYINPUT;
        uint16_t pressed = down & ~keys_before;
        uint16_t released = keys_before & ~down;
        held_frames = (down & REPEAT_KEYS) && (down & REPEAT_KEYS) == (keys_before & REPEAT_KEYS)
                          ? held_frames + 1
                          : 0;
        uint16_t fresh = pressed;
        if (held_frames >= REPEAT_DELAY && (held_frames - REPEAT_DELAY) % REPEAT_EVERY == 0) {
            pressed |= down & REPEAT_KEYS;
        }
        keys_before = down;
        handle_keys(pressed, down, released, fresh);
        int list_over = follow_tune_end();
        idle_frames = down != 0 || view.state != APP_STOPPED ? 0 : idle_frames + 1;
        if (fresh || view.state != APP_STOPPED) {
            sleep_in = 0;
        } else if (sleep_in == 0 && (list_over || idle_frames >= IDLE_SLEEP_FRAMES)) {
            sleep_in = SLEEP_NOTICE_FRAMES;
            view.notice = NOTICE_SLEEPING;
        }
        view.position = view.state == APP_STOPPED ? 0 : playback_position();

        status.state = (uint32_t)view.state;
        status.tune = current();
        status.position = view.position;
        status.cycles_last = used;
        if (used > status.cycles_max) {
            status.cycles_max = used;
        }
        status.frames = status.frames + 1;
        status.underruns = playback_underruns();
        status.mode = (uint32_t)view.mode;
        status.language = view.language;
        status.rate = view.state == APP_STOPPED ? 0 : playback_rate();
        view.rate_khz = status.rate != 0 && status.rate != engine_rates[0].hz ? status.rate / 1000u : 0;

        uint32_t deadline =
            frame_start + (view.state == APP_STOPPED ? MENU_NO_DEADLINE : MENU_DEADLINE);
        draw_menu(deadline);
        update_meters();
        scroll_title(deadline);
        main_cycles = cycles_outside_irq() - start;
        if (sleep_in != 0 && --sleep_in == 0) {
            view.notice = NOTICE_NONE;
            sleep_now();
            /* The sleep is no frame's work: the next frame counts from the wake-up. */
            irq_seen = playback_irq_cycles();
        }
    }
}
