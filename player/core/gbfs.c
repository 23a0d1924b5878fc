#include "gbfs.h"

#include "le.h"

#define GBFS_HEADER 32
#define GBFS_ENTRY 32

/* The magic, in two halves so that the player image itself never holds it whole. */
static const char magic_head[8] = {'P', 'i', 'n', 'E', 'i', 'g', 'h', 't'};
static const char magic_tail[8] = {'G', 'B', 'F', 'S', '\r', '\n', 0x1A, '\n'};

static int has_magic(const uint8_t* p) {
    for (int i = 0; i < 8; i++) {
        if (p[i] != (uint8_t)magic_head[i] || p[8 + i] != (uint8_t)magic_tail[i]) {
            return 0;
        }
    }
    return 1;
}

int gbfs_open(gbfs_archive* a, const uint8_t* base, uint32_t avail) {
    a->base = base;
    a->length = 0;
    a->count = 0;
    if (avail < GBFS_HEADER || !has_magic(base)) {
        return -1;
    }
    uint32_t length = read_u32(base + 16);
    uint32_t dir = read_u16(base + 20);
    uint32_t count = read_u16(base + 22);
    a->length = length < avail ? length : avail;
    if (dir > a->length) {
        dir = a->length;
    }
    uint32_t fits = (a->length - dir) / GBFS_ENTRY;
    a->count = count < fits ? count : fits;
    return 0;
}

int gbfs_find(gbfs_archive* a, const uint8_t* start, const uint8_t* limit) {
    for (const uint8_t* p = start; p + GBFS_HEADER <= limit; p += 256) {
        if (has_magic(p)) {
            return gbfs_open(a, p, (uint32_t)(limit - p));
        }
    }
    a->base = 0;
    a->length = 0;
    a->count = 0;
    return -1;
}

const uint8_t* gbfs_entry(const gbfs_archive* a, uint32_t index, uint32_t* length) {
    *length = 0;
    if (index >= a->count) {
        return 0;
    }
    uint32_t dir = read_u16(a->base + 20);
    const uint8_t* e = a->base + dir + index * GBFS_ENTRY;
    uint32_t len = read_u32(e + 24);
    uint32_t off = read_u32(e + 28);
    if (off > a->length || len > a->length - off) {
        return 0;
    }
    *length = len;
    return a->base + off;
}

const uint8_t* gbfs_name(const gbfs_archive* a, uint32_t index) {
    if (index >= a->count) {
        return 0;
    }
    return a->base + read_u16(a->base + 20) + index * GBFS_ENTRY;
}

/* The code point of the UTF-8 sequence of 2 to 4 bytes at `p` (at most `left` bytes; one beyond
 * 16 bits is the box), and its length in `*used`; 0 when the bytes are no such sequence. */
static uint16_t utf8_at(const uint8_t* p, unsigned left, unsigned* used) {
    if (p[0] >= 0xC2 && p[0] <= 0xDF && left >= 2 && (p[1] & 0xC0) == 0x80) {
        *used = 2;
        return (uint16_t)((p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu));
    }
    if ((p[0] & 0xF0) == 0xE0 && left >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
        uint16_t c = (uint16_t)((p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu));
        if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
            *used = 3;
            return c;
        }
    }
    if ((p[0] & 0xF8) == 0xF0 && p[0] <= 0xF4 && left >= 4 && (p[1] & 0xC0) == 0x80 &&
        (p[2] & 0xC0) == 0x80 && (p[3] & 0xC0) == 0x80) {
        *used = 4;
        return 0x7F; /* beyond 16 bits: the box, as in a tag */
    }
    return 0;
}

unsigned gbfs_name_text(const uint8_t name[GBFS_NAME_MAX], uint16_t* out, unsigned max) {
    unsigned n = 0, dot = 0;
    for (unsigned i = 0; i < GBFS_NAME_MAX && name[i] != 0 && n < max;) {
        unsigned used = 1;
        uint16_t c = name[i];
        if (c >= 0x80) {
            uint16_t wide = utf8_at(name + i, GBFS_NAME_MAX - i, &used);
            c = wide != 0 ? wide : c;
            used = wide != 0 ? used : 1;
        }
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            c = 0x7F; /* the box, as a tag's control characters show */
        }
        if (c == '.' && n != 0) {
            dot = n;
        }
        out[n++] = c;
        i += used;
    }
    if (dot != 0) {
        n = dot;
    }
    out[n] = 0;
    return n;
}
