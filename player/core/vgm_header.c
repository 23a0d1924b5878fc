#include "vgm_header.h"

#include <stddef.h>

#include "le.h"
#include "overlays.h"
#include "pcm_stream.h"

#define VGM_MAGIC 0x206D6756u  /* "Vgm " */
#define CLOCK_MASK 0x3FFFFFFFu /* the top bits flag dual chips and variants */
#define DUAL_BIT 0x40000000u
#define VARIANT_BIT 0x80000000u
#define FIXED_HEADER 0x40u
/* The header of 1.50 on may end before 0x100, where its data starts. */
#define FULL_HEADER 0x100u
/* 1.70 on: a relative offset to an extra header, which ends the main one. */
#define EXTRA_HEADER_AT 0xBCu
#define EXTRA_HEADER_SINCE 0x170u
#define AY_TYPE_AT 0x78u
/* Before 1.10 the one FM clock field stood for the YM2413, the YM2612 or the YM2151. */
#define OWN_FM_CLOCKS 0x110u

const vgm_chip_row vgm_chip_rows[VGM_CHIP_ROWS] = {
#define PLAYED(ROW, NAME, VARIANT, AT, SINCE, COUNT, VARIANT_PLAYS, CLOCK, MIN, MAX, CMD, PORTS, \
               OVERLAYS, COST, LETTERS, STATE, OPS, FLAGS, METER, ...)                         \
    {NAME,  VARIANT, AT, COUNT, VARIANT_PLAYS, VGM_##ROW, SINCE, CMD, PORTS,                   \
     offsetof(vgm_info, CLOCK), MIN, MAX, LETTERS},
#define HARDWARE(ROW, NAME, VARIANT, AT, SINCE, COUNT, VARIANT_PLAYS, CLOCK, MIN, MAX, CMD,     \
                 PORTS, LETTERS)                                                                \
    {NAME,  VARIANT, AT, COUNT, VARIANT_PLAYS, VGM_##ROW, SINCE, CMD, PORTS,                   \
     offsetof(vgm_info, CLOCK), MIN, MAX, LETTERS},
#define UNPLAYED(ROW, NAME, VARIANT, AT, SINCE) \
    {NAME, VARIANT, AT, 0, 0, VGM_NO_CHIP, SINCE, 0, 0, 0, 0, 0, ""},
#include "chips.def"
};

/* Each chip id's row, so that vgm_row_of needs no search. */
static const uint8_t row_of_id[VGM_CHIP_IDS] = {
#define PLAYED(ROW, ...) [VGM_##ROW] = VGM_ROW_##ROW, [VGM_##ROW##_2] = VGM_ROW_##ROW,
#define HARDWARE(ROW, ...) [VGM_##ROW] = VGM_ROW_##ROW,
#include "chips.def"
};

const vgm_chip_row* vgm_row_of(uint32_t id) {
    return &vgm_chip_rows[row_of_id[id < VGM_CHIP_IDS ? id : 0]];
}

const uint8_t vgm_command_size[256] = {
    [0x30 ... 0x3F] = 2, [0x40 ... 0x4E] = 3, [0x4F ... 0x50] = 2, [0x51 ... 0x5F] = 3,
    [0x61] = 3,          [0x62 ... 0x63] = 1, [0x68] = 12,         [0x70 ... 0x8F] = 1,
    [0x90 ... 0x91] = 5, [0x92] = 6,          [0x93] = 11,         [0x94] = 2,
    [0x95] = 5,          [0xA0 ... 0xBF] = 3, [0xC0 ... 0xDF] = 4, [0xE0 ... 0xFF] = 5};

/* The bytes of the header that its version and data offset make part of it. */
typedef struct header_view {
    const uint8_t* bytes;
    uint32_t end; /* fields end here: the data, an extra header, or the bytes read */
    uint32_t version;
} header_view;

/* A field of `since` or later: zero when the header ends before it. */
static uint32_t field(const header_view* h, uint32_t at, uint32_t since) {
    return h->version >= since && at + 4 <= h->end ? read_u32(h->bytes + at) : 0;
}

static uint8_t field_u8(const header_view* h, uint32_t at, uint32_t since) {
    return h->version >= since && at < h->end ? h->bytes[at] : 0;
}

static int is_bcd(uint32_t value) {
    for (; value != 0; value >>= 4) {
        if ((value & 0xFu) > 9) {
            return 0;
        }
    }
    return 1;
}

/* Loop jumps before the fade: the usual count scaled by the loop modifier (sixteenths, 0 for
 * one) less the loop base, as VGM players count them, and at least one. */
static uint32_t loop_jumps(uint8_t modifier, int8_t base) {
    int32_t scaled = ((int32_t)VGM_EXTRA_LOOPS * (modifier ? modifier : 16) + 8) / 16 - base;
    return scaled < 1 ? 1u : (uint32_t)scaled;
}

/* The row of the chip whose write command is `cmd` (any of its ports), or VGM_CHIP_ROWS. */
static uint32_t row_writing(uint32_t cmd) {
    for (uint32_t r = 0; r < VGM_CHIP_ROWS; r++) {
        const vgm_chip_row* row = &vgm_chip_rows[r];
        if (row->ports != 0 && cmd - row->cmd < row->ports) {
            return r;
        }
    }
    return VGM_CHIP_ROWS;
}

/* What old_fm_row finds besides a row: no FM command before the commands end, or none in the
 * bytes it looks at. */
#define OLD_FM_NONE 0xFFu
#define OLD_FM_UNKNOWN 0xFEu

/* The FM chip of a tune before 1.10, by its first write to the YM2413, the YM2612 or the
 * YM2151 in the first VGM_OLD_FM_SCAN bytes of commands: its row. OLD_FM_NONE when the commands
 * end before one (the end command, or one the interpreter stops at), OLD_FM_UNKNOWN when they go
 * on past the bytes looked at. A command counts only whole, as the interpreter runs it. */
static uint32_t old_fm_row(const uint8_t* d, uint32_t start, uint32_t end) {
    uint32_t stop = end;
    uint32_t cut = OLD_FM_NONE;
    if (start < end && end - start > VGM_OLD_FM_SCAN) {
        stop = start + VGM_OLD_FM_SCAN;
        cut = OLD_FM_UNKNOWN;
    }
    for (uint32_t pos = start; pos < stop;) {
        uint32_t cmd = d[pos];
        uint32_t size = vgm_command_size[cmd];
        if (cmd == 0x67) { /* 0x67 0x66 type size32 data */
            if (stop - pos < 7) {
                return cut;
            }
            size = 7 + (read_u32(d + pos + 3) & 0x7FFFFFFFu);
        } else if (size == 0) {
            return OLD_FM_NONE; /* the end command, or one whose length nobody knows */
        }
        if (stop - pos < size) {
            return cut;
        }
        uint32_t row = row_writing(cmd);
        if (row == VGM_ROW_YM2413 || row == VGM_ROW_YM2612 || row == VGM_ROW_YM2151) {
            return row;
        }
        pos += size;
    }
    return cut;
}

/* Whether the commands from `pos` on feed the YM2612's DAC early: a data block of its PCM, a
 * stream command, a 0x8n, or the DAC switched on (register 0x2B's bit 7) among the first
 * VGM_PCM_LOOK. A tune sets its chips up before it plays, so a look at its start is enough. */
static int feeds_dac(const uint8_t* d, uint32_t pos, uint32_t end) {
    for (uint32_t n = 0; n < VGM_PCM_LOOK && pos < end; n++) {
        uint32_t cmd = d[pos];
        /* YM2612 writes first: they are most of a Mega Drive tune's first commands. */
        if (cmd - 0x52u <= 1u && end - pos >= 3) {
            if (cmd == 0x52 && d[pos + 1] == 0x2Bu && (d[pos + 2] & 0x80u)) {
                return 1;
            }
            pos += 3;
            continue;
        }
        uint32_t size = vgm_command_size[cmd];
        if (cmd == 0x67) { /* 0x67 0x66 type size32 data */
            if (end - pos < 7) {
                return 0;
            }
            if (d[pos + 2] == PCM_BANK_YM2612) {
                return 1;
            }
            size = 7 + (read_u32(d + pos + 3) & 0x7FFFFFFFu);
        } else if (size == 0) {
            return 0; /* the end, or a command of no known length */
        }
        if (end - pos < size) {
            return 0; /* cut short: the interpreter stops there */
        }
        if ((cmd & 0xF0u) == 0x80u || cmd - 0x90u <= 0x95u - 0x90u) {
            return 1;
        }
        pos += size;
    }
    return 0;
}

/* Where the 1.70 extra header starts, or 0 when the tune has none (or its offset points
 * where no extra header can be: into the fixed fields, or past the header). */
static uint32_t extra_header(const header_view* h) {
    uint32_t rel = field(h, EXTRA_HEADER_AT, EXTRA_HEADER_SINCE);
    if (rel == 0 || rel >= h->end - EXTRA_HEADER_AT) {
        return 0;
    }
    uint32_t at = EXTRA_HEADER_AT + rel;
    return at >= EXTRA_HEADER_AT + 4 ? at : 0;
}

/* The extra header's chip clocks: each names a chip by its row and gives the second chip of
 * the pair a clock of its own. The block must lie within the header's bytes. */
static void read_extra_clocks(const header_view* h, uint32_t extra, uint32_t limit, vgm_info* v) {
    if (limit - extra < 8 || read_u32(h->bytes + extra) < 8) {
        return; /* too short to hold the clocks' offset */
    }
    uint32_t rel = read_u32(h->bytes + extra + 4);
    if (rel == 0 || rel >= limit - (extra + 4)) {
        return;
    }
    uint32_t at = extra + 4 + rel;
    uint32_t count = h->bytes[at];
    if (count > (limit - at - 1) / 5) {
        return; /* the list runs past the header */
    }
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* entry = h->bytes + at + 1 + i * 5;
        if (entry[0] >= VGM_CHIP_ROWS) {
            continue;
        }
        const vgm_chip_row* row = &vgm_chip_rows[entry[0]];
        uint32_t clock = read_u32(entry + 1) & CLOCK_MASK;
        if (row->id < VGM_SOFT_CHIPS && clock != 0) {
            v->second_clock[row->id / 2] = clock;
            if (clock < row->clock_min || clock > row->clock_max) {
                v->odd_clock |= VGM_ROW_BIT(entry[0]);
            }
        }
    }
}

/* The AY8910 family members the player plays: those with the AY-3-8910's register map. The
 * AY8930's extended mode and the AY8914's own register order are not played. */
static int ay_type_plays(uint8_t type) {
    return type <= 0x02 || (type >= 0x10 && type <= 0x13);
}

/* Two chips of the tune that cannot play together: two that need the same overlay of the
 * first place (the OPN family, on the YM2612's code and in its state's place), or two whose
 * code shares its place in fast memory. Named by the first two of the tune's chips of the
 * shared place, in row order. */
static void find_clash(vgm_info* v) {
    uint8_t found[2] = {VGM_CHIP_ROWS, VGM_CHIP_ROWS};
    uint32_t n = 0;
    int same_state = 0;
    for (uint32_t r = 0; r < VGM_CHIP_ROWS; r++) {
        const vgm_chip_row* row = &vgm_chip_rows[r];
        if ((v->present & VGM_ROW_BIT(r)) == 0 || row->id >= VGM_SOFT_CHIPS) {
            continue;
        }
        uint32_t shared = overlay_in_shared_place(overlay_set(VGM_HAS(row->id)));
        for (uint32_t q = 0; q < r; q++) {
            if ((v->present & VGM_ROW_BIT(q)) && vgm_chip_rows[q].id < VGM_SOFT_CHIPS &&
                (overlay_set(VGM_HAS(vgm_chip_rows[q].id)) & shared) != 0) {
                same_state = 1;
            }
        }
        if (n < 2 && overlay_in_shared_place(overlay_set(VGM_HAS(row->id)))) {
            found[n++] = (uint8_t)r;
        }
    }
    overlay_id first, second;
    if (same_state || overlay_clash(overlay_set(v->chips), &first, &second)) {
        v->clash[0] = found[0];
        v->clash[1] = found[1];
    }
}

static int damaged(vgm_info* info, vgm_info* v, vgm_damage damage, uint32_t a, uint32_t b) {
    v->damage = (uint8_t)damage;
    v->damage_a = a;
    v->damage_b = b;
    *info = *v;
    return -1;
}

uint32_t vgm_head_wanted(const uint8_t* head, uint32_t have) {
    if (have < FIXED_HEADER || read_u32(head) != VGM_MAGIC) {
        return FULL_HEADER;
    }
    uint32_t version = read_u32(head + 0x08);
    uint32_t data = FIXED_HEADER;
    if (version >= 0x150 && read_u32(head + 0x34) != 0) {
        uint32_t rel = read_u32(head + 0x34);
        data = rel > VGM_HEAD_MAX ? VGM_HEAD_MAX : 0x34 + rel;
    }
    uint32_t want = (data > FULL_HEADER ? data : FULL_HEADER) + 1;
    if (version < OWN_FM_CLOCKS && (read_u32(head + 0x10) & CLOCK_MASK) != 0) {
        want = data + VGM_OLD_FM_SCAN + 1;
    }
    return want > VGM_HEAD_MAX ? VGM_HEAD_MAX : want;
}

int vgm_read_head(const uint8_t* head, uint32_t have, uint32_t file_size, vgm_info* info) {
    vgm_info v = {0};
    v.clash[0] = v.clash[1] = VGM_CHIP_ROWS;
    v.sn_shift_width = 16;
    v.loop_jumps = 1;
    if (file_size < have) {
        have = file_size; /* the caller's bytes past the end are none of the tune's */
    }
    if (head == 0 || have < 4 || read_u32(head) != VGM_MAGIC) {
        return damaged(info, &v, VGM_NOT_VGM, 0, 0);
    }
    if (have < FIXED_HEADER) {
        return damaged(info, &v, VGM_CUT, have, 0);
    }
    v.version = read_u32(head + 0x08);
    if (!is_bcd(v.version) || v.version < 0x100) {
        return damaged(info, &v, VGM_BAD_VERSION, v.version, 0);
    }
    /* An end-of-file offset of 0 leaves the end to the file's size (Game Boy rips have it). */
    uint32_t eof_rel = read_u32(head + 0x04);
    uint64_t end = eof_rel != 0 ? 0x04u + (uint64_t)eof_rel : file_size;
    if (end < FIXED_HEADER) {
        return damaged(info, &v, VGM_BAD_EOF, eof_rel, 0);
    }
    uint32_t data_rel = v.version >= 0x150 ? read_u32(head + 0x34) : 0;
    uint64_t data = data_rel != 0 ? 0x34u + (uint64_t)data_rel : FIXED_HEADER;
    if (data < FIXED_HEADER) {
        return damaged(info, &v, VGM_DATA_INSIDE, data_rel, 0);
    }
    if (data > end) {
        return damaged(info, &v, VGM_DATA_PAST, data_rel, 0);
    }
    /* A file shorter than its header, its data's start or its end-of-file offset was cut. */
    if (file_size != VGM_SIZE_UNKNOWN && (file_size < data || file_size < end)) {
        return damaged(info, &v, VGM_CUT, file_size, 0);
    }
    v.data_start = (uint32_t)data;
    v.data_end = end < file_size ? (uint32_t)end : file_size;
    uint32_t header_size = v.data_start < FULL_HEADER ? v.data_start : FULL_HEADER;
    uint32_t gd3_rel = read_u32(head + 0x14);
    if (gd3_rel != 0) {
        uint64_t gd3 = 0x14u + (uint64_t)gd3_rel;
        if (gd3 < header_size || gd3 + 12 > end) {
            return damaged(info, &v, VGM_BAD_GD3, gd3_rel, 0);
        }
        v.gd3_offset = (uint32_t)gd3;
    }
    v.total_samples = read_u32(head + 0x18);
    uint32_t loop_rel = read_u32(head + 0x1C);
    uint32_t loop_samples = read_u32(head + 0x20);
    if (loop_rel != 0) {
        uint64_t loop = 0x1Cu + (uint64_t)loop_rel;
        if (loop < data || loop >= end) {
            return damaged(info, &v, VGM_BAD_LOOP, loop_rel, 0);
        }
        if (loop_samples > v.total_samples) {
            return damaged(info, &v, VGM_LONG_LOOP, loop_samples, v.total_samples);
        }
        if (loop_samples != 0) { /* a loop of no length loops nothing */
            v.loop_offset = (uint32_t)loop;
            v.loop_samples = loop_samples;
        }
    }

    header_view h = {head, v.data_start < have ? v.data_start : have, v.version};
    uint32_t extra = extra_header(&h);
    uint32_t fields_end = h.end;
    if (extra != 0) {
        h.end = extra; /* the main header ends where the extra one starts */
    }

    /* Before 1.10 the one FM clock goes to the chip the commands write; its flag bits came
     * later and mean nothing there. */
    uint32_t old_row = OLD_FM_NONE;
    uint32_t old_clock = 0;
    if (v.version < OWN_FM_CLOCKS && (field(&h, 0x10, 0x100) & CLOCK_MASK) != 0) {
        old_clock = field(&h, 0x10, 0x100) & CLOCK_MASK;
        old_row = old_fm_row(head, v.data_start, v.data_end < have ? v.data_end : have);
        if (old_row == OLD_FM_UNKNOWN) {
            v.old_fm_unknown = 1;
            old_row = VGM_ROW_YM2413;
        }
    }
    for (uint32_t r = 0; r < VGM_CHIP_ROWS; r++) {
        const vgm_chip_row* row = &vgm_chip_rows[r];
        uint32_t raw = field(&h, row->at, row->since);
        if (old_clock != 0 && row->at == 0x10) {
            raw = 0;
        }
        if (r == old_row) {
            raw = old_clock;
        }
        uint32_t clock = raw & CLOCK_MASK;
        if (clock == 0) {
            continue;
        }
        uint64_t bit = VGM_ROW_BIT(r);
        v.present |= bit;
        int dual = (raw & DUAL_BIT) != 0;
        int variant = (raw & VARIANT_BIT) != 0 && row->variant != 0;
        v.dual |= dual ? bit : 0;
        v.variant |= variant ? bit : 0;
        if (row->count == 0 || (dual && row->count < 2) || (variant && !row->variant_plays)) {
            v.needs |= bit;
        }
        if (row->id == VGM_NO_CHIP || (v.old_fm_unknown && r == old_row)) {
            continue; /* named, but nothing to play it on */
        }
        uint32_t* own_clock = (uint32_t*)((uint8_t*)&v + row->clock_field);
        if (*own_clock == 0) {
            *own_clock = clock;
        }
        v.chips |= VGM_HAS(row->id);
        if (dual && row->id < VGM_SOFT_CHIPS) {
            v.chips |= VGM_HAS(row->id + 1u);
        }
        if (clock < row->clock_min || clock > row->clock_max) {
            v.odd_clock |= bit;
        }
    }
    if (v.old_fm_unknown) {
        v.needs |= VGM_ROW_BIT(VGM_ROW_YM2413);
    }
    if (extra != 0) {
        read_extra_clocks(&h, extra, fields_end, &v);
    }

    if (v.version >= 0x110) {
        v.sn_feedback = (uint16_t)(field_u8(&h, 0x28, 0x110) | (field_u8(&h, 0x29, 0x110) << 8));
        uint8_t width = field_u8(&h, 0x2A, 0x110);
        if (width != 0) {
            v.sn_shift_width = width;
        }
    }
    v.sn_flags = field_u8(&h, 0x2B, 0x151);
    v.ay_type = field_u8(&h, AY_TYPE_AT, 0x151);
    v.ay_flags = field_u8(&h, 0x79, 0x151);
    v.opn_ssg_flags = field_u8(&h, 0x7A, 0x151);
    if ((v.present & VGM_ROW_BIT(VGM_ROW_AY8910)) && !ay_type_plays(v.ay_type)) {
        v.needs |= VGM_ROW_BIT(VGM_ROW_AY8910);
    }
    v.scc_plus = (v.variant & VGM_ROW_BIT(VGM_ROW_SCC)) != 0;
    v.ym2413_vrc7 = (v.variant & VGM_ROW_BIT(VGM_ROW_YM2413)) != 0;
    v.ym2610b = (v.variant & VGM_ROW_BIT(VGM_ROW_YM2610)) != 0;
    v.volume_modifier = field_u8(&h, 0x7C, 0x160);
    v.loop_jumps = loop_jumps(field_u8(&h, 0x7F, 0x151), (int8_t)field_u8(&h, 0x7E, 0x160));

    if (v.chips & VGM_HAS(VGM_YM2612)) {
        v.feeds_dac = (uint8_t)feeds_dac(head, v.data_start, v.data_end < have ? v.data_end : have);
    }
    if (v.needs == 0) {
        find_clash(&v);
    }
    *info = v;
    return 0;
}

int vgm_read_info(const uint8_t* data, uint32_t size, vgm_info* info) {
    return vgm_read_head(data, size, size, info);
}

uint32_t vgm_play_length(const vgm_info* info) {
    if (info->loop_offset == 0) {
        return info->total_samples;
    }
    return info->total_samples + info->loop_jumps * info->loop_samples + VGM_FADE_SAMPLES;
}
