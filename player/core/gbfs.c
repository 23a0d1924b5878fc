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
