/* The menu screen: the list of tunes with their titles, games and lengths, and a status line
 * with the state and the position of the tune that plays. */
#ifndef LUTEBOX_MENU_H
#define LUTEBOX_MENU_H

#include <stdint.h>

#include "../core/playorder.h"

typedef enum app_state { APP_STOPPED = 0, APP_PLAYING = 1, APP_PAUSED = 2 } app_state;

/* What the status row says in place of the state, until the next key. */
typedef enum menu_notice {
    NOTICE_NONE = 0,
    NOTICE_UNPLAYABLE, /* why `notice_tune` cannot play: "needs HuC6280" */
    NOTICE_SLEEPING    /* the console is about to sleep */
} menu_notice;

typedef struct menu_view {
    uint32_t count;
    uint32_t cursor;  /* the highlighted tune */
    uint32_t playing; /* the tune that plays or is paused; meaningless when stopped */
    app_state state;
    uint32_t position; /* samples played of the tune that plays */
    play_mode mode;    /* what plays when a tune ends */
    unsigned language; /* the titles' language shown first: GD3_ENGLISH or GD3_JAPANESE */
    menu_notice notice;
    uint32_t notice_tune;
    /* The rate the tune that plays is heard at now, in kHz, when below the highest (the rate
     * follows the tune's cost while it plays); 0 at the highest. */
    uint32_t rate_khz;
} menu_view;

/* The rows a page of the list holds: L with Up or Down moves the highlight this far. */
#define MENU_PAGE_TUNES 8u

void menu_init(void);
/* Draws what changed since the last call, part by part (the head, each tune's two rows, the
 * status line), each part only when it can end before `deadline` (a time of cycles_now()):
 * the parts left wait for the next call. */
void menu_draw(const menu_view* view, uint32_t deadline);
/* Moves a highlighted title too long for its row on by a character when its time has come,
 * pausing at its start and its end; called once a frame after menu_draw. Its first step, which
 * copies the title's glyphs, waits for a frame with room for it before `deadline`. */
void menu_scroll_title(uint32_t deadline);

/* The level meters at the end of the status row: one bar per voice (METER_GAP a blank) in
 * MENU_METER_CELLS cells, up to MENU_METER_SLOTS levels: when they are more than the cells, two
 * a cell, and beyond twice the cells narrower columns still. None while stopped. Redraws what
 * changed. */
#define MENU_METER_CELLS 11
#define MENU_METER_SLOTS 48 /* the largest set: the Game Boy and two each of four chips */
void menu_draw_meters(const uint8_t* levels, unsigned count);

#endif
