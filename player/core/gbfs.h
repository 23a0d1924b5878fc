/* Read access to the GBFS archive behind the player image: entries by index, in directory
 * order, and an entry's name where the archive gives one (the menu shows it for a tune without
 * a title). */
#ifndef LUTEBOX_GBFS_H
#define LUTEBOX_GBFS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct gbfs_archive {
    const uint8_t* base;
    uint32_t length; /* total length from the header, capped to what is readable */
    uint32_t count;
} gbfs_archive;

/* Opens the archive at `base` with `avail` readable bytes. Returns 0, or -1 when no archive
 * header is there. */
int gbfs_open(gbfs_archive* a, const uint8_t* base, uint32_t avail);
/* Finds an archive at `start` or at the following 256-byte steps before `limit`, as the
 * published GBFS reader does. Returns 0 and opens it, or -1. */
int gbfs_find(gbfs_archive* a, const uint8_t* start, const uint8_t* limit);
/* Data of entry `index`, or null (with *length 0) when the entry is missing or does not fit
 * in the archive. */
const uint8_t* gbfs_entry(const gbfs_archive* a, uint32_t index, uint32_t* length);

/* The bytes of an entry's name field, GBFS_NAME_MAX of them, ended by a zero when shorter; null
 * when the entry is missing. */
#define GBFS_NAME_MAX 24
const uint8_t* gbfs_name(const gbfs_archive* a, uint32_t index);
/* The name as text to show: UTF-8 decoded (a byte that is no part of a valid UTF-8 sequence
 * read as Latin-1), without its last extension (".vgm"), in at most `max` code points of `out`,
 * ended by a zero. Returns its length: 0 for an empty name, as every entry has whose archive
 * names none. */
unsigned gbfs_name_text(const uint8_t name[GBFS_NAME_MAX], uint16_t* out, unsigned max);

#ifdef __cplusplus
}
#endif

#endif
