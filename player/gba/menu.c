#include "menu.h"

#include "../core/chipnames.h"
#include "../core/engine_rate.h"
#include "../core/meter_strip.h"
#include "../core/meters.h"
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

/* The cells a title has, after the cursor's mark. */
#define TITLE_COL 2
#define TITLE_CELLS (SCREEN_COLS - TITLE_COL)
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
    uint32_t tune;    /* NO_TUNE: the rows are empty */
    uint32_t seconds; /* of the position, in the tune that plays; 0 in the others */
    uint8_t mark;
    uint8_t colour;
    uint8_t live; /* plays or is paused */
    uint8_t language;
    uint8_t khz; /* the rate shown for the tune that plays */
} tune_look;

typedef struct status_look {
    uint32_t state;
    uint32_t playing;
    uint32_t seconds;
} status_look;

/* A look no view wants: the part is still to be drawn. */
#define UNDRAWN 0xFFu

/* In EWRAM, out of the fast memory the sound code needs (as is the view below). */
__attribute__((section(".sbss"))) static struct {
    head_look head;
    tune_look tunes[TUNES_SHOWN];
    status_look status;
} drawn;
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

/* Writes the tune's chips and its length (or position/length of the tune that plays)
 * right-aligned in the row, or what the tune needs when the player cannot play it; returns
 * the cells it took. */
static int draw_time(const tune_label* label, const menu_view* v, int row) {
    if (label->kind == LABEL_UNKNOWN) {
        put_right(row, SCREEN_COLS, 12, "not playable", COLOUR_WARN);
        return 12;
    }
    int chip_cells = label->chip_cells;
    if (label->kind == LABEL_NEEDS_CHIP) {
        put_right(row, SCREEN_COLS, chip_cells, label->chips, COLOUR_WARN);
        return chip_cells;
    }
    char text[32];
    int n = 0;
    int live = v->state != APP_STOPPED && label->index == v->playing;
    if (live) {
        n = format_time(text, v->position);
        text[n++] = '/';
    }
    n += format_time(text + n, label->length);
    put_right(row, SCREEN_COLS, n, text, live ? COLOUR_PLAYING : COLOUR_DIM);
    int end = SCREEN_COLS - n;
    /* A tune whose chips cost too much for the highest rate says at which it plays (the one
     * that plays, the rate it is heard at now); one too heavy even for the lowest says it in the
     * warning colour, as it may still miss buffers. */
    uint32_t khz = live ? v->rate_khz : label->rate_khz;
    if (khz != 0) {
        char mark[8];
        int m = 0;
        mark[m++] = khz >= 10u ? (char)('0' + khz / 10u) : ' ';
        mark[m++] = (char)('0' + khz % 10u);
        mark[m++] = ' ';
        mark[m++] = 'k';
        mark[m++] = 'H';
        mark[m++] = 'z';
        mark[m++] = ' ';
        mark[m] = 0;
        put_right(row, end, m, mark, label->too_heavy ? COLOUR_WARN : COLOUR_DIM);
        end -= m;
    }
    /* The chips with a blank on each side, from the game's last cell to the rate or the time,
     * so that no older text stays between them when the time grows. */
    char chips[sizeof label->chips + 1];
    for (int i = 0; i < chip_cells; i++) {
        chips[i] = label->chips[i];
    }
    chips[chip_cells] = ' ';
    chips[chip_cells + 1] = 0;
    put_right(row, end, chip_cells + 2, chips, COLOUR_TITLE);
    return SCREEN_COLS - end + 1 + chip_cells;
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
    tune_look look = {NO_TUNE, 0, 0, 0, 0, 0, 0};
    uint32_t index = first_shown + slot;
    if (index >= v->count) {
        return look;
    }
    int cursor = index == v->cursor;
    int live = v->state != APP_STOPPED && index == v->playing;
    look.tune = index;
    look.seconds = live ? v->position / VGM_SAMPLE_RATE : 0;
    look.mark = cursor ? '>' : live ? (v->state == APP_PAUSED ? '=' : '*') : 0;
    look.colour = (uint8_t)(cursor ? COLOUR_CURSOR : live ? COLOUR_PLAYING : COLOUR_TEXT);
    look.live = (uint8_t)live;
    look.language = (uint8_t)v->language;
    look.khz = (uint8_t)(live ? v->rate_khz : 0);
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
    screen_put_text(row, TITLE_COL, TITLE_CELLS, title, colour);
    if (look->tune == v->cursor) {
        keep_for_scrolling(title, row);
    }
    int time_cells = draw_time(label, v, row + 1);
    screen_put(row + 1, 0, 3, "", COLOUR_DIM);
    screen_put_text(row + 1, 3, SCREEN_COLS - 3 - time_cells - 1,
                    gd3_pick(label->text.game, v->language), COLOUR_DIM);
}

static status_look status_look_of(const menu_view* v) {
    status_look look = {(uint32_t)v->state, 0, 0};
    if (v->state != APP_STOPPED) {
        look.playing = v->playing;
        look.seconds = v->position / VGM_SAMPLE_RATE;
    }
    return look;
}

static void draw_status(const menu_view* v) {
    char line[SCREEN_COLS + 1];
    const char* word = v->state == APP_PLAYING  ? "Playing "
                       : v->state == APP_PAUSED ? "Paused "
                                                : "Stopped";
    int n = 0;
    while (word[n]) {
        line[n] = word[n];
        n++;
    }
    if (v->state != APP_STOPPED) {
        n += format_uint(line + n, v->playing + 1);
        line[n++] = ' ';
        n += format_time(line + n, v->position);
    }
    line[n] = 0;
    screen_put(STATUS_ROW, 0, STATUS_CELLS, line,
               v->state == APP_PLAYING ? COLOUR_PLAYING : COLOUR_TEXT);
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
    screen_put(HELP_ROW, 0, SCREEN_COLS, "A play  B stop  L/R  START", COLOUR_DIM);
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
    TIME_ONLY,   /* the tune that plays moved on a second */
    COLOUR_ONLY, /* the highlight or the pause came or went: the mark and the title's colour */
    WHOLE
} tune_change;

static tune_change change_of(const tune_look* want, const tune_look* was) {
    if (want->tune != was->tune || want->live != was->live || want->language != was->language ||
        want->khz != was->khz || was->mark == UNDRAWN || want->tune == NO_TUNE) {
        return want->tune == NO_TUNE && was->tune == NO_TUNE && was->mark != UNDRAWN ? SAME : WHOLE;
    }
    if (want->mark != was->mark || want->colour != was->colour) {
        return COLOUR_ONLY;
    }
    return want->seconds != was->seconds ? TIME_ONLY : SAME;
}

/* The view of the last call's settled screen, less its position, which moves every frame:
 * only the second shown counts. */
static uint32_t settled_seconds;

static int same_view(const menu_view* a, uint32_t a_seconds, const menu_view* b) {
    return a->count == b->count && a->cursor == b->cursor && a->playing == b->playing &&
           a->state == b->state && a->mode == b->mode && a->language == b->language &&
           a->rate_khz == b->rate_khz &&
           a_seconds == settled_seconds;
}

void menu_draw(const menu_view* v, uint32_t deadline) {
    uint32_t seconds = v->state == APP_STOPPED ? 0 : v->position / VGM_SAMPLE_RATE;
    if (settled && same_view(v, seconds, &settled_view)) {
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
                   change_of(&tunes[slot], &drawn.tunes[slot]) > TIME_ONLY) {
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
    for (uint32_t i = 0; i < TUNES_SHOWN; i++) {
        const tune_look* want = &tunes[i];
        tune_look* was = &drawn.tunes[i];
        int row = list_top(v) + (int)(i * ROWS_PER_TUNE);
        tune_change change = change_of(want, was);
        if (change == SAME) {
            continue;
        }
        if (change == TIME_ONLY) {
            draw_time(tune_label_of(want->tune), v, row + 1);
            was->seconds = want->seconds;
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
            screen_recolour(row, TITLE_COL, TITLE_CELLS, (screen_colour)want->colour);
            if (want->tune == v->cursor && scroll.length == 0) {
                keep_for_scrolling(gd3_pick(tune_label_of(want->tune)->text.title, v->language),
                                   row);
            }
            if (want->seconds != was->seconds) {
                draw_time(tune_label_of(want->tune), v, row + 1);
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
        status.seconds != drawn.status.seconds) {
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
