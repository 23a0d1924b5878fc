#include "chipnames.h"

typedef struct text_out {
    char* at;
    uint32_t left; /* room for characters, the ending 0 not counted */
    uint32_t length;
} text_out;

static void put(text_out* t, const char* s) {
    for (; *s && t->left > 0; s++, t->left--) {
        t->at[t->length++] = *s;
    }
}

static void put_decimal(text_out* t, uint32_t value) {
    char digits[11];
    int n = 0;
    do {
        digits[n++] = (char)('0' + value % 10u);
        value /= 10u;
    } while (value != 0);
    char text[12];
    for (int i = 0; i < n; i++) {
        text[i] = digits[n - 1 - i];
    }
    text[n] = 0;
    put(t, text);
}

static void put_hex(text_out* t, uint32_t value) {
    char text[11] = "0x";
    int n = 2;
    int shift = 28;
    while (shift > 0 && (value >> shift) == 0) {
        shift -= 4;
    }
    for (; shift >= 0; shift -= 4) {
        text[n++] = "0123456789ABCDEF"[(value >> shift) & 0xFu];
    }
    text[n] = 0;
    put(t, text);
}

static text_out start(char* out, uint32_t size) {
    text_out t = {out, size - 1, 0};
    return t;
}

/* The AY8910 family member by the header's type byte. */
static const char* ay_name(uint8_t type) {
    static const char* const ay[5] = {"AY8910", "AY8912", "AY8913", "AY8930", "AY8914"};
    static const char* const ym[4] = {"YM2149", "YM3439", "YMZ284", "YMZ294"};
    if (type < 5) {
        return ay[type];
    }
    if (type >= 0x10 && type < 0x14) {
        return ym[type - 0x10];
    }
    return 0; /* a type the format does not list: put_chips writes its number */
}

const char* vgm_chip_name(const vgm_info* info, uint32_t row) {
    if (row >= VGM_CHIP_ROWS) {
        return "";
    }
    if (row == VGM_ROW_AY8910) {
        const char* name = ay_name(info->ay_type);
        return name ? name : "AY8910";
    }
    if (row == VGM_ROW_YM2413 && info->old_fm_unknown) {
        return "YM2413/YM2612/YM2151";
    }
    const vgm_chip_row* r = &vgm_chip_rows[row];
    return (info->variant & VGM_ROW_BIT(row)) ? r->variant : r->name;
}

/* The chips of `rows` in row order, with " x2" for a pair. */
static void put_chips(text_out* t, const vgm_info* info, uint64_t rows) {
    int first = 1;
    for (uint32_t r = 0; r < VGM_CHIP_ROWS; r++) {
        if ((rows & VGM_ROW_BIT(r)) == 0) {
            continue;
        }
        if (!first) {
            put(t, ", ");
        }
        first = 0;
        if (r == VGM_ROW_AY8910 && ay_name(info->ay_type) == 0) {
            put(t, "AY type ");
            put_hex(t, info->ay_type);
        } else {
            put(t, vgm_chip_name(info, r));
        }
        if (info->dual & VGM_ROW_BIT(r)) {
            put(t, " x2");
        }
    }
}

uint32_t vgm_chip_text(const vgm_info* info, char* out, uint32_t size) {
    if (size == 0) {
        return 0;
    }
    text_out t = start(out, size);
    put_chips(&t, info, info->present);
    out[t.length] = 0;
    return t.length;
}

/* The words around each damage's value: "damaged header: " BEFORE value AFTER, the value in hex
 * where it is an offset or a version. A loop longer than its tune gives both lengths. */
typedef struct damage_words {
    const char* before;
    const char* after;
    uint8_t hex;
} damage_words;
static const damage_words damage_text[] = {
    [VGM_CUT] = {"cut short at ", " bytes", 0},
    [VGM_BAD_VERSION] = {"version ", " is not a VGM version", 1},
    [VGM_BAD_EOF] = {"end-of-file offset ", " lies inside the header", 1},
    [VGM_DATA_INSIDE] = {"data offset ", " points inside the header", 1},
    [VGM_DATA_PAST] = {"data offset ", " points past the end of the file", 1},
    [VGM_BAD_GD3] = {"GD3 offset ", " points outside the file", 1},
    [VGM_BAD_LOOP] = {"loop offset ", " points outside the tune's data", 1},
    [VGM_LONG_LOOP] = {"loop of ", " samples is longer than the tune's ", 0},
};

static void put_damage(text_out* t, const vgm_info* info) {
    if (info->damage == VGM_NOT_VGM) {
        put(t, "not a VGM file");
        return;
    }
    const damage_words* w = &damage_text[info->damage];
    put(t, "damaged header: ");
    put(t, w->before);
    if (w->hex) {
        put_hex(t, info->damage_a);
    } else {
        put_decimal(t, info->damage_a);
    }
    put(t, w->after);
    if (info->damage == VGM_LONG_LOOP) {
        put_decimal(t, info->damage_b);
    }
}

uint32_t vgm_verdict_text(const vgm_info* info, char* out, uint32_t size) {
    if (size == 0) {
        return 0;
    }
    text_out t = start(out, size);
    if (info->damage != VGM_SOUND) {
        put_damage(&t, info);
    } else if (info->needs != 0) {
        put(&t, "needs ");
        put_chips(&t, info, info->needs);
    } else if (info->clash[0] != VGM_CHIP_ROWS) {
        put(&t, vgm_chip_name(info, info->clash[0]));
        put(&t, " or ");
        put(&t, vgm_chip_name(info, info->clash[1]));
        put(&t, ", not both");
    } else if (info->chips == 0) {
        put(&t, "uses no sound chip");
    }
    out[t.length] = 0;
    return t.length;
}

uint32_t vgm_note_text(const vgm_info* info, char* out, uint32_t size) {
    if (size == 0) {
        return 0;
    }
    text_out t = start(out, size);
    if (info->odd_clock != 0) {
        uint32_t row = (uint32_t)__builtin_ctzll(info->odd_clock);
        put(&t, "odd ");
        put(&t, vgm_chip_name(info, row));
        put(&t, " clock");
    }
    out[t.length] = 0;
    return t.length;
}
