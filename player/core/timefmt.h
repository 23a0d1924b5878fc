#ifndef LUTEBOX_TIMEFMT_H
#define LUTEBOX_TIMEFMT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes a time of `samples` 44,100 Hz samples as "m:ss" (whole seconds, cut down) into
 * `out`, which holds at least 12 bytes. Returns the length written. */
int format_time(char* out, uint32_t samples);
/* Writes `value` in decimal; returns the length. `out` holds at least 11 bytes. */
int format_uint(char* out, uint32_t value);

#ifdef __cplusplus
}
#endif

#endif
