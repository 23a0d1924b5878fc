#include "menu.h"

#include "../core/chipnames.h"
#include "../core/engine_rate.h"
#include "../core/meter_strip.h"
#include "../core/meters.h"
#include "../core/row_layout.h"
#include "../core/timefmt.h"
#include "../core/vgm.h"
#include "playback.h"
#include "screen.h"
#include "tune_labels.h"

#define LIST_TOP 2
#define ROWS_PER_TUNE 2
#define TUNES_SHOWN 8
#define STATUS_ROW 18
#define HELP_ROW 19
/* The status text ends a cell before the meters. */
#define METER_COL (SCREEN_COLS - MENU_METER_CELLS)
#define STATUS_CELLS (METER_COL - 1)

/* The cells a title has, after the cursor's mark; the second row's parts stand after an
 * indent of a cell more. */
#define TITLE_COL 2
#define TITLE_CELLS (SCREEN_COLS - TITLE_COL)
#define DETAILS_COL 3
/* The mark in the last cell of a text that is cut. */
#define ELLIPSIS 0x2026u
/* The help row shows each of its pages this many frames (3 s), one after the other. */
#define HELP_FRAMES 180u
/* A long highlighted title waits this many frames at its start and its end, and moves on by a
 * character every SCROLL_STEP frames in between. */
#define SCROLL_PAUSE 60
#define SCROLL_STEP 8

/* The most cycles each kind of part takes (measured in player_cpu_bench with kanji titles and
 * games, whose glyphs are copied, with room to spare): a part begins only when that much is left
 * before the deadline. A tune's two rows drawn whole; the reading of its labels from the
 * cartridge; a new highlight or pause mark on a row; the head or the status line; the first
 * step of a long title's scrolling, which copies its glyphs. */
#define TUNE_CYCLES 24000
#define LABEL_CYCLES 28000
#define RECOLOUR_CYCLES 4000
#define LINE_CYCLES 8000
#define PREPARE_CYCLES 32000
/* A change waits at most this many frames for room to be drawn, so that the menu never stands
 * still, even beside a tune that leaves less than a part's time in every frame. */
#define STARVED_FRAMES 30u

#define NO_TUNE 0xFFFFFFFFu

/* How each part of the screen was last drawn; menu_draw draws a part again when the view wants
 * it otherwise. */
typedef struct head_look {
    uint32_t count;
    uint32_t mode;
    uint32_t language;
} head_look;

typedef struct tune_look {
    uint32_t tune;     /* NO_TUNE: the rows are empty */
    uint32_t rate_khz; /* the rate shown on the second row (rate_khz_of) */
    uint8_t mark;
    uint8_t colour;
    uint8_t live; /* plays or is paused */
    uint8_t language;
} tune_look;

typedef struct status_look {
    uint32_t state;
    uint32_t playing;
    uint32_t seconds;
    uint32_t notice;
    uint32_t notice_tune;
} status_look;

/* A look no view wants: the part is still to be drawn. */
#define UNDRAWN 0xFFu

/* In EWRAM, out of the fast memory the sound code needs (as is the view below). */
__attribute__((section(".sbss"))) static struct {
    head_look head;
    tune_look tunes[TUNES_SHOWN];
    status_look status;
    uint32_t help_page;
    uint8_t status_wide; /* the status row took the meters' cells too */
} drawn;
static uint32_t help_page;
static uint32_t help_frames;
static uint32_t first_shown;
static uint32_t starved_frames;
/* The view of the last call, when the screen showed all of it and nothing was left to read:
 * most frames change nothing, and need not look at each part. */
__attribute__((section(".sbss"))) static menu_view settled_view;
static int settled;

/* The highlighted title, kept when it is drawn and prepared at its first step, so that a step of
 * its scrolling neither reads the tag nor draws a glyph again: it only moves the row's map
 * entries on. Preparing waits for the first step, out of the frame that redraws the menu. In
 * EWRAM: a step touches it a few times a second, and IWRAM is wanted by the chips' code. */
__attribute__((section(".sbss"))) static struct {
    uint16_t text[GD3_TEXT_MAX + 1];
    unsigned length;
    screen_line line;
    unsigned offset; /* the first character shown */
    unsigned wait;   /* frames until the next step */
    int row;
} scroll;

/* Whether a part of `cycles` may begin: it ends before the deadline. */
static int room_for(uint32_t deadline, int32_t cycles) {
    return (int32_t)(deadline - cycles_now()) >= cycles;
}

static void menu_meters_forget(void);

/* Each level's cell, and its state in the meters' tiles of two voices, read from tables: the
 * meters look up to 22 of them a frame, and the sum behind them costs more from slow memory. */
__attribute__((section(".sbss"))) static uint8_t cell_of[METER_FULL + 1];
__attribute__((section(".sbss"))) static uint8_t pair_state_of[METER_FULL + 1];

void menu_init(void) {
    drawn.head.mode = UNDRAWN;
    for (uint32_t i = 0; i < TUNES_SHOWN; i++) {
        drawn.tunes[i].mark = UNDRAWN;
    }
    drawn.status.state = UNDRAWN;
    drawn.help_page = UNDRAWN;
    help_page = 0;
    help_frames = 0;
    first_shown = 0;
    starved_frames = 0;
    scroll.length = 0;
    settled = 0;
    for (unsigned level = 0; level <= METER_FULL; level++) {
        cell_of[level] = meter_cell((uint8_t)level);
        pair_state_of[level] = (uint8_t)meter_pair_state(cell_of[level]);
    }
}

/* Right-aligns `text` in the `width` cells that end at column `end`. */
static void put_right(int row, int end, int width, const char* text, screen_colour colour) {
    int n = 0;
    while (text[n])
        n++;
    if (n > width)
        n = width;
    screen_put(row, end - width, width - n, "", colour);
    screen_put(row, end - n, n, text, colour);
}

/* The software chips' rate a tune's row shows, in kHz: for the tune that plays, the rate it
 * plays at now (this function); for the others, the rate their label picked from their chips;
 * 0 at the highest rate (or without software chips), which needs no word. */
static uint32_t live_rate_khz(void) {
    uint32_t hz = playback_rate();
    return hz != 0 && hz < engine_rates[0].hz ? hz / 1000u : 0;
}

/* A part of the second row: `text` of `length` characters, of bytes (`latin`) or of 16-bit code
 * points (`wide`). */
typedef struct row_text {
    const char* latin;
    const uint16_t* wide;
    unsigned length;
    screen_colour colour;
} row_text;

/* Draws the part as laid out in `part`, with the blanks after it up to column `end`. */
static void put_part(int row, const row_part* part, int end, const row_text* t) {
    uint16_t cells[SCREEN_COLS + 1];
    unsigned n = 0;
    for (; n < part->shown && n < SCREEN_COLS; n++) {
        cells[n] = t->wide ? t->wide[n] : (uint8_t)t->latin[n];
    }
    if (part->cut && n < SCREEN_COLS) {
        while (n > 0 && cells[n - 1] == ' ') {
            n--; /* the ellipsis right after the last word */
        }
        cells[n++] = ELLIPSIS;
    }
    cells[n] = 0;
    screen_put_text(row, part->col, end - part->col, cells, t->colour);
}

static unsigned wide_length(const uint16_t* text) {
    unsigned n = 0;
    while (text[n] != 0)
        n++;
    return n;
}

/* The tune's second row, every cell of it: its game, its chips (or why it does not play),
 * the rate it plays at when lower than the highest, and its length (one pass and its loop),
 * each in the cells row_layout gives it, blanks between. */
static void draw_details(const tune_label* label, const menu_view* v, int row, uint32_t rate_khz) {
    int live = v->state != APP_STOPPED && label->index == v->playing;
    row_text parts[ROW_PARTS];
    const uint16_t* game = gd3_pick(label->text.game, v->language);
    parts[ROW_GAME] = (row_text){0, game, wide_length(game), COLOUR_DIM};
    char rate[8];
    char length[24];
    parts[ROW_RATE] = (row_text){rate, 0, 0, label->too_heavy ? COLOUR_WARN : COLOUR_DIM};
    parts[ROW_LENGTH] = (row_text){length, 0, 0, live ? COLOUR_PLAYING : COLOUR_DIM};
    if (label->kind == LABEL_PLAYABLE) {
        /* A clock no machine used says so in the chips' place, in the warning colour. */
        parts[ROW_CHIPS] = (row_text){label->chips, 0, label->chip_cells,
                                      label->odd_clock ? COLOUR_WARN : COLOUR_TITLE};
        if (rate_khz != 0) {
            unsigned n = (unsigned)format_uint(rate, rate_khz);
            rate[n++] = 'k';
            rate[n++] = 'H';
            rate[n++] = 'z';
            rate[n] = 0;
            parts[ROW_RATE].length = n;
        }
        parts[ROW_LENGTH].length = (unsigned)format_length(length, label->pass, label->loop);
    } else {
        /* Why not, as the window and --info say it, in the chips' place. */
        unsigned n = 0;
        while (label->reason[n] != 0)
            n++;
        parts[ROW_CHIPS] = (row_text){label->reason, 0, n, COLOUR_WARN};
    }
    unsigned lengths[ROW_PARTS];
    for (unsigned i = 0; i < ROW_PARTS; i++) {
        lengths[i] = parts[i].length;
    }
    row_part laid[ROW_PARTS];
    row_layout(lengths, DETAILS_COL, SCREEN_COLS - DETAILS_COL, laid);
    /* Each part with the blanks up to the next one shown, so that no cell keeps older text. */
    screen_put(row, 0, DETAILS_COL, "", COLOUR_DIM);
    int at = -1;
    for (int i = 0; i < ROW_PARTS; i++) {
        if (i != ROW_GAME && laid[i].cells == 0) {
            continue;
        }
        if (at >= 0) {
            put_part(row, &laid[at], laid[i].col, &parts[at]);
        }
        at = i;
    }
    put_part(row, &laid[at], SCREEN_COLS, &parts[at]);
}

/* The title in its row: its start, and when it is longer than the row and not highlighted (a
 * highlighted one scrolls), an ellipsis in the last cell. */
static void draw_title(int row, const uint16_t* title, int highlighted, screen_colour colour) {
    unsigned n = wide_length(title);
    if (highlighted || n <= TITLE_CELLS) {
        screen_put_text(row, TITLE_COL, TITLE_CELLS, title, colour);
        return;
    }
    uint16_t cut[TITLE_CELLS + 1];
    for (unsigned i = 0; i < TITLE_CELLS - 1; i++) {
        cut[i] = title[i];
    }
    cut[TITLE_CELLS - 1] = ELLIPSIS;
    cut[TITLE_CELLS] = 0;
    screen_put_text(row, TITLE_COL, TITLE_CELLS, cut, colour);
}

static void keep_for_scrolling(const uint16_t* title, int row) {
    unsigned n = 0;
    for (; title[n] != 0 && n < GD3_TEXT_MAX; n++) {
        scroll.text[n] = title[n];
    }
    scroll.text[n] = 0;
    scroll.length = n;
    scroll.line.length = 0;
    scroll.offset = 0;
    scroll.wait = SCROLL_PAUSE;
    scroll.row = row;
}

void menu_scroll_title(uint32_t deadline) {
    if (scroll.length <= TITLE_CELLS || --scroll.wait != 0) {
        return;
    }
    if (scroll.line.length == 0) {
        if (!room_for(deadline, PREPARE_CYCLES)) {
            scroll.wait = 1; /* the first step waits for a frame with room */
            return;
        }
        screen_line_prepare(&scroll.line, scroll.text);
    }
    unsigned last = scroll.length - TITLE_CELLS;
    if (scroll.offset == last) {
        scroll.offset = 0;
        scroll.wait = SCROLL_PAUSE;
    } else {
        scroll.offset++;
        scroll.wait = scroll.offset == last ? SCROLL_PAUSE : SCROLL_STEP;
    }
    screen_put_line(scroll.row, TITLE_COL, TITLE_CELLS, &scroll.line, scroll.offset, COLOUR_CURSOR);
}

/* The first row of the list: a row lower when the list holds only its message. */
static int list_top(const menu_view* v) {
    return LIST_TOP + (v->count == 0);
}

static tune_look tune_look_of(uint32_t slot, const menu_view* v) {
    tune_look look = {NO_TUNE, 0, 0, 0, 0, 0};
    uint32_t index = first_shown + slot;
    if (index >= v->count) {
        return look;
    }
    int cursor = index == v->cursor;
    int live = v->state != APP_STOPPED && index == v->playing;
    look.tune = index;
    /* The rate of the tune that plays may change as it plays; the others' is their label's. */
    look.rate_khz = live ? live_rate_khz() : 0;
    look.mark = cursor ? '>' : live ? (v->state == APP_PAUSED ? '=' : '*') : 0;
    look.colour = (uint8_t)(cursor ? COLOUR_CURSOR : live ? COLOUR_PLAYING : COLOUR_TEXT);
    look.live = (uint8_t)live;
    look.language = (uint8_t)v->language;
    return look;
}

static void draw_tune(const tune_look* look, const menu_view* v, int row) {
    if (look->tune == NO_TUNE) {
        screen_clear_row(row);
        screen_clear_row(row + 1);
        return;
    }
    const tune_label* label = tune_label_of(look->tune);
    screen_colour colour = (screen_colour)look->colour;
    char mark[2] = {(char)look->mark, 0};
    screen_put(row, 0, 2, mark, colour);
    const uint16_t* title = gd3_pick(label->text.title, v->language);
    draw_title(row, title, look->tune == v->cursor, colour);
    if (look->tune == v->cursor) {
        keep_for_scrolling(title, row);
    }
    draw_details(label, v, row + 1, look->live ? look->rate_khz : label->rate_khz);
}

static status_look status_look_of(const menu_view* v) {
    status_look look = {(uint32_t)v->state, 0, 0, (uint32_t)v->notice, 0};
    if (v->state != APP_STOPPED) {
        look.playing = v->playing;
        look.seconds = v->position / VGM_SAMPLE_RATE;
    }
    if (v->notice == NOTICE_UNPLAYABLE) {
        look.notice_tune = v->notice_tune;
    }
    return look;
}

static int copy_text(char* out, int at, int room, const char* text) {
    while (*text && at < room) {
        out[at++] = *text++;
    }
    out[at] = 0;
    return at;
}

/* The state and the position of the tune that plays; or a notice in its place. Stopped, the
 * meters show nothing and the row's text may take their cells too. */
static void draw_status(const menu_view* v) {
    char line[SCREEN_COLS + 1];
    int wide = v->state == APP_STOPPED;
    int cells = wide ? SCREEN_COLS : METER_COL;
    screen_colour colour = v->state == APP_PLAYING ? COLOUR_PLAYING : COLOUR_TEXT;
    int n = 0;
    if (v->notice == NOTICE_SLEEPING) {
        n = copy_text(line, 0, cells, "Sleeping: press any key");
        colour = COLOUR_TITLE;
    } else if (v->notice == NOTICE_UNPLAYABLE && v->notice_tune < v->count) {
        const tune_label* label = tune_label_of(v->notice_tune);
        n = copy_text(line, 0, cells, label->reason);
        colour = COLOUR_WARN;
    } else {
        n = copy_text(line, 0, cells,
                      v->state == APP_PLAYING  ? "Playing "
                      : v->state == APP_PAUSED ? "Paused "
                                               : "Stopped");
        if (v->state != APP_STOPPED) {
            n += format_uint(line + n, v->playing + 1);
            line[n++] = ' ';
            n += format_time(line + n, v->position);
            line[n] = 0;
        }
    }
    screen_put(STATUS_ROW, 0, cells, line, colour);
    /* Back from a wide row, the meters draw all their cells again. */
    if (!wide && drawn.status_wide) {
        menu_meters_forget();
    }
    drawn.status_wide = (uint8_t)wide;
}

/* The two rows above the list: the name and the tune count, the mode and the language; the
 * list's message when it is empty; and the keys' help below it. */
static void draw_head(const menu_view* v) {
    char head[SCREEN_COLS + 1];
    screen_put(0, 0, 12, "LUTEBOX", COLOUR_TITLE);
    int n = format_uint(head, v->count);
    const char* word = v->count == 1 ? " tune" : " tunes";
    for (int i = 0; word[i]; i++)
        head[n++] = word[i];
    head[n] = 0;
    put_right(0, SCREEN_COLS, 18, head, COLOUR_TITLE);
    /* The mode, with the key chord that changes it. */
    char mode[SCREEN_COLS + 1];
    const char* chord = "L+R: ";
    const char* name = play_mode_name(v->mode);
    int m = 0;
    for (int i = 0; chord[i]; i++)
        mode[m++] = chord[i];
    for (int i = 0; name[i]; i++)
        mode[m++] = name[i];
    mode[m] = 0;
    screen_clear_row(1);
    put_right(1, SCREEN_COLS, m, mode, COLOUR_DIM);
    /* The language shown first, with the key that changes it, each language in its own. */
    static const uint16_t english[] = {'E', 'n', 'g', 'l', 'i', 's', 'h', 0};
    static const uint16_t japanese[] = {0x65E5, 0x672C, 0x8A9E, 0}; /* nihongo */
    screen_put(1, 0, 5, "SEL: ", COLOUR_DIM);
    screen_put_text(1, 5, 7, v->language == GD3_JAPANESE ? japanese : english, COLOUR_DIM);
    if (v->count == 0) {
        screen_put(LIST_TOP, 0, SCREEN_COLS, "No tunes in this ROM.", COLOUR_WARN);
    }
}

/* What every key does, a page at a time on the help row, the pages in turn; the last says what
 * the lengths on the rows are. */
static const char* const help_pages[] = {
    "A play  B stop  START pause", "L/R prev/next  L+R play mode", "Left/Right seek 10 s",
    "SELECT: English/Japanese",    "Up/Down: tune, past the ends", "L+Up/Down: a page up/down",
    "R+Up/Down: first/last tune",  "Length 1:35+1:04: pass+loop",
};
#define HELP_PAGES (sizeof help_pages / sizeof help_pages[0])

static void draw_help(uint32_t page) {
    screen_put(HELP_ROW, 0, SCREEN_COLS, help_pages[page], COLOUR_DIM);
}

/* Moves the list's rows on when the list moves by fewer tunes than it shows: the tunes that stay
 * shown keep their rows' cells, moved, and their looks with them. */
static void move_list(int32_t by, const menu_view* v) {
    int32_t kept = TUNES_SHOWN - (by < 0 ? -by : by);
    if (kept <= 0) {
        for (uint32_t i = 0; i < TUNES_SHOWN; i++) {
            drawn.tunes[i].mark = UNDRAWN;
        }
        return;
    }
    int top = list_top(v);
    int32_t from = by > 0 ? by : 0, to = by > 0 ? 0 : -by;
    screen_move_rows(top + (int)to * ROWS_PER_TUNE, top + (int)from * ROWS_PER_TUNE,
                     (int)kept * ROWS_PER_TUNE);
    tune_look moved[TUNES_SHOWN];
    for (int32_t i = 0; i < TUNES_SHOWN; i++) {
        int32_t was = i + by;
        moved[i] = drawn.tunes[was >= 0 && was < TUNES_SHOWN ? was : 0];
        if (was < 0 || was >= TUNES_SHOWN) {
            moved[i].tune = NO_TUNE; /* blank rows, as moving left them */
            moved[i].mark = UNDRAWN;
        }
    }
    for (uint32_t i = 0; i < TUNES_SHOWN; i++) {
        drawn.tunes[i] = moved[i];
    }
    if (scroll.length != 0) {
        scroll.row -= (int)by * ROWS_PER_TUNE;
    }
}

/* The part of a tune's rows that must be drawn again to show `want` where `was` shows. */
typedef enum tune_change {
    SAME,
    DETAILS_ONLY, /* the rate of the tune that plays changed: its second row */
    COLOUR_ONLY,  /* the highlight or the pause came or went: the mark and the title's colour */
    WHOLE
} tune_change;

static tune_change change_of(const tune_look* want, const tune_look* was) {
    if (want->tune != was->tune || want->live != was->live || want->language != was->language ||
        was->mark == UNDRAWN || want->tune == NO_TUNE) {
        return want->tune == NO_TUNE && was->tune == NO_TUNE && was->mark != UNDRAWN ? SAME : WHOLE;
    }
    if (want->mark != was->mark || want->colour != was->colour) {
        return COLOUR_ONLY;
    }
    return want->rate_khz != was->rate_khz ? DETAILS_ONLY : SAME;
}

/* The view of the last call's settled screen, less its position, which moves every frame:
 * only the second shown counts. */
static uint32_t settled_seconds;

static int same_view(const menu_view* a, uint32_t a_seconds, const menu_view* b) {
    return a->count == b->count && a->cursor == b->cursor && a->playing == b->playing &&
           a->state == b->state && a->mode == b->mode && a->language == b->language &&
           a->notice == b->notice && a->notice_tune == b->notice_tune &&
           a->rate_khz == b->rate_khz &&
           a_seconds == settled_seconds;
}

void menu_draw(const menu_view* v, uint32_t deadline) {
    uint32_t seconds = v->state == APP_STOPPED ? 0 : v->position / VGM_SAMPLE_RATE;
    if (++help_frames >= HELP_FRAMES) {
        help_frames = 0;
        help_page = (help_page + 1) % HELP_PAGES;
    }
    /* The rate of the tune that plays can change at any frame; it is looked at with the
     * position's second. */
    if (settled && same_view(v, seconds, &settled_view) && help_page == drawn.help_page) {
        return;
    }
    uint32_t first = first_shown;
    if (v->cursor < first)
        first = v->cursor;
    if (v->cursor >= first + TUNES_SHOWN)
        first = v->cursor - TUNES_SHOWN + 1;
    if (first != first_shown) {
        move_list((int32_t)(first - first_shown), v);
        first_shown = first;
    }

    head_look head = {v->count, (uint32_t)v->mode, v->language};
    tune_look tunes[TUNES_SHOWN];
    for (uint32_t i = 0; i < TUNES_SHOWN; i++) {
        tunes[i] = tune_look_of(i, v);
    }
    status_look status = status_look_of(v);

    /* A scrolling title stops as soon as its row is to show something else; a row that has
     * shown a later part of it is drawn again whole. */
    if (scroll.length != 0) {
        uint32_t slot = (uint32_t)(scroll.row - list_top(v)) / ROWS_PER_TUNE;
        if (scroll.row < list_top(v) || slot >= TUNES_SHOWN) {
            scroll.length = 0;
        } else if (tunes[slot].tune != v->cursor ||
                   change_of(&tunes[slot], &drawn.tunes[slot]) > DETAILS_ONLY) {
            if (scroll.line.length != 0) {
                drawn.tunes[slot].mark = UNDRAWN;
            }
            scroll.length = 0;
        }
    }

    int starved = starved_frames >= STARVED_FRAMES;
    int waiting = 0;
    int did = 0;
    /* At most one part when starved. */
#define ROOM(cycles) ((starved && !did) || room_for(deadline, cycles))
    if (head.count != drawn.head.count || head.mode != drawn.head.mode ||
        head.language != drawn.head.language) {
        if (ROOM(LINE_CYCLES)) {
            draw_head(v);
            drawn.head = head;
            did = 1;
        } else {
            waiting = 1;
        }
    }
    if (help_page != drawn.help_page) {
        if (ROOM(LINE_CYCLES)) {
            draw_help(help_page);
            drawn.help_page = help_page;
            did = 1;
        } else {
            waiting = 1;
        }
    }
    for (uint32_t i = 0; i < TUNES_SHOWN; i++) {
        const tune_look* want = &tunes[i];
        tune_look* was = &drawn.tunes[i];
        int row = list_top(v) + (int)(i * ROWS_PER_TUNE);
        tune_change change = change_of(want, was);
        if (change == SAME) {
            continue;
        }
        if (change == DETAILS_ONLY) {
            if (!ROOM(TUNE_CYCLES)) {
                waiting = 1;
                continue;
            }
            draw_details(tune_label_of(want->tune), v, row + 1, want->rate_khz);
            was->rate_khz = want->rate_khz;
            did = 1;
            continue;
        }
        int kept = want->tune == NO_TUNE || tune_label_kept(want->tune);
        if (!ROOM(change == COLOUR_ONLY ? RECOLOUR_CYCLES : kept ? TUNE_CYCLES : LABEL_CYCLES)) {
            waiting = 1;
            continue;
        }
        did = 1;
        if (change == COLOUR_ONLY) {
            char mark[2] = {(char)want->mark, 0};
            screen_put(row, 0, 2, mark, (screen_colour)want->colour);
            const uint16_t* title = gd3_pick(tune_label_of(want->tune)->text.title, v->language);
            if (wide_length(title) > TITLE_CELLS) {
                /* A long title gains or loses its ellipsis with the highlight. */
                draw_title(row, title, want->tune == v->cursor, (screen_colour)want->colour);
            } else {
                screen_recolour(row, TITLE_COL, TITLE_CELLS, (screen_colour)want->colour);
            }
            if (want->tune == v->cursor && scroll.length == 0) {
                keep_for_scrolling(title, row);
            }
            if (want->rate_khz != was->rate_khz) {
                draw_details(tune_label_of(want->tune), v, row + 1, want->rate_khz);
            }
        } else if (!kept) {
            /* Reading the labels is a part of its own; the drawing may wait for the next. */
            tune_label_of(want->tune);
            if (!room_for(deadline, TUNE_CYCLES)) {
                waiting = 1;
                continue;
            }
            draw_tune(want, v, row);
        } else {
            draw_tune(want, v, row);
        }
        *was = *want;
    }
    if (status.state != drawn.status.state || status.playing != drawn.status.playing ||
        status.seconds != drawn.status.seconds || status.notice != drawn.status.notice ||
        status.notice_tune != drawn.status.notice_tune) {
        if (ROOM(LINE_CYCLES)) {
            draw_status(v);
            drawn.status = status;
            did = 1;
        } else {
            waiting = 1;
        }
    }
    /* In a frame with nothing to draw, the labels of the tunes on each side of the list are
     * read, so that a move of the list finds them. */
    for (int side = 0; side < 2 && !waiting && !did; side++) {
        uint32_t index = side == 0 ? first - 1 : first + TUNES_SHOWN;
        if ((side == 0 && first == 0) || index >= v->count || tune_label_kept(index)) {
            continue;
        }
        if (!room_for(deadline, LABEL_CYCLES)) {
            break;
        }
        tune_label_of(index);
    }
#undef ROOM
    starved_frames = waiting && !did ? starved_frames + 1 : 0;
    settled = !waiting && !did && (first == 0 || tune_label_kept(first - 1)) &&
              (first + TUNES_SHOWN >= v->count || tune_label_kept(first + TUNES_SHOWN));
    settled_view = *v;
    settled_seconds = seconds;
}

/* The meters show a cell for each level while they fit, then two levels a tile, then the strip
 * of narrow columns: what each of the 11 places shows as last drawn (a cell, or a pair of
 * states), and the strip's levels. A change of form draws every place again. */
enum meter_form { FORM_NONE, FORM_CELLS, FORM_PAIRS, FORM_STRIP };
#define PAIR_SLOTS (2 * MENU_METER_CELLS)
static uint8_t meter_form;
static uint8_t meter_places[MENU_METER_CELLS];
/* In EWRAM, out of the fast memory the sound code needs (the pixels off the stack, on which the
 * sound tick runs above the menu's calls). */
__attribute__((section(".sbss"))) static uint8_t strip_cells[MENU_METER_SLOTS];
__attribute__((section(".sbss"))) static uint32_t strip_pixels[MENU_METER_CELLS * 8];
static unsigned strip_count;

/* The meters' cells were drawn over: every place is drawn again at the next call. */
static void menu_meters_forget(void) {
    meter_form = FORM_NONE;
}

static uint8_t cell_of_level(uint8_t level) {
    if (level == METER_GAP) {
        return METER_CELL_BLANK;
    }
    return cell_of[level > METER_FULL ? METER_FULL : level];
}

static void draw_cells(const uint8_t* levels, unsigned count, int all) {
    for (unsigned i = 0; i < MENU_METER_CELLS; i++) {
        uint8_t cell = i < count ? cell_of_level(levels[i]) : METER_CELL_BLANK;
        if (!all && cell == meter_places[i]) {
            continue;
        }
        meter_places[i] = cell;
        if (cell == METER_CELL_BLANK) {
            screen_put(STATUS_ROW, METER_COL + (int)i, 1, "", COLOUR_TEXT);
        } else {
            screen_put_bar(STATUS_ROW, METER_COL + (int)i, cell & ~METER_CELL_LIT,
                           (cell & METER_CELL_LIT) ? COLOUR_PLAYING : COLOUR_DIM);
        }
    }
}

static unsigned pair_state(uint8_t level) {
    if (level == METER_GAP) {
        return 0;
    }
    return pair_state_of[level > METER_FULL ? METER_FULL : level];
}

/* Two levels a tile: a tile's change is one map entry, as a cell's is. */
static void draw_pairs(const uint8_t* levels, unsigned count, int all) {
    for (unsigned i = 0; i < MENU_METER_CELLS; i++) {
        unsigned left = 2 * i < count ? pair_state(levels[2 * i]) : 0;
        unsigned right = 2 * i + 1 < count ? pair_state(levels[2 * i + 1]) : 0;
        uint8_t pair = (uint8_t)(left * METER_PAIR_STATES + right);
        if (!all && pair == meter_places[i]) {
            continue;
        }
        meter_places[i] = pair;
        screen_put_pair(STATUS_ROW, METER_COL + (int)i, left, right);
    }
}

/* The strip is drawn anew, all of it, in a frame where any level's cell changed. */
static void draw_strip(const uint8_t* levels, unsigned count, int all) {
    int changed = all || count != strip_count;
    for (unsigned i = 0; i < count; i++) {
        uint8_t cell = cell_of_level(levels[i]);
        changed |= cell != strip_cells[i];
        strip_cells[i] = cell;
    }
    if (!changed) {
        return;
    }
    strip_count = count;
    meter_strip_draw(levels, count, meter_strip_width(levels, count, MENU_METER_CELLS),
                     strip_pixels, MENU_METER_CELLS);
    screen_put_strip(STATUS_ROW, METER_COL, MENU_METER_CELLS, strip_pixels);
}

void menu_draw_meters(const uint8_t* levels, unsigned count) {
    if (count == 0 && drawn.status_wide) {
        /* Stopped, the status row's text owns the meters' cells. */
        meter_form = FORM_NONE;
        return;
    }
    if (count > MENU_METER_SLOTS) {
        count = MENU_METER_SLOTS;
    }
    uint8_t form = count <= MENU_METER_CELLS ? FORM_CELLS
                   : count <= PAIR_SLOTS     ? FORM_PAIRS
                                             : FORM_STRIP;
    int all = form != meter_form;
    meter_form = form;
    if (form == FORM_CELLS) {
        draw_cells(levels, count, all);
    } else if (form == FORM_PAIRS) {
        draw_pairs(levels, count, all);
    } else {
        draw_strip(levels, count, all);
    }
}
