/* Little-endian fields of the VGM, GD3 and GBFS formats, read byte by byte: tune data in
 * the archive is aligned to 16 bytes, but header fields sit at any offset. */
#ifndef LUTEBOX_LE_H
#define LUTEBOX_LE_H

#include <stdint.h>

static inline uint32_t read_u32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static inline uint16_t read_u16(const uint8_t* p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}

#endif
