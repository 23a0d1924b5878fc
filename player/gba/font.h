#ifndef LUTEBOX_FONT_H
#define LUTEBOX_FONT_H

#include <stdint.h>

#define FONT_GLYPHS 192
#define FONT_PLACEHOLDER 0x7F

extern const uint8_t font_glyphs[FONT_GLYPHS][8];

/* Glyph of a Latin-1 character; control characters and C1 codes show the placeholder. */
static inline unsigned font_index(uint8_t c) {
    if (c >= 0x20 && c <= 0x7F)
        return c - 0x20u;
    if (c >= 0xA0)
        return 96u + (c - 0xA0u);
    return FONT_PLACEHOLDER - 0x20u;
}

#endif
