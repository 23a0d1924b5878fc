#ifndef LUTEBOX_TIMEFMT_H
#define LUTEBOX_TIMEFMT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes a time of `samples` 44,100 Hz samples as "m:ss" (whole seconds, cut down) into
 * `out`, which holds at least 12 bytes. Returns the length written. */
int format_time(char* out, uint32_t samples);
/* Writes a length of `samples` as "m:ss", rounded to the nearest second as the window rounds
 * the lengths it shows; returns the length written. `out` holds at least 12 bytes. */
int format_duration(char* out, uint32_t samples);
/* A tune's length as the menu shows it, the same facts the window shows: one pass, and when the
 * tune loops "+" its loop: "1:35+1:04". `out` holds at least 24 bytes; returns the length. */
int format_length(char* out, uint32_t pass, uint32_t loop);
/* Writes `value` in decimal; returns the length. `out` holds at least 11 bytes. */
int format_uint(char* out, uint32_t value);

#ifdef __cplusplus
}
#endif

#endif
