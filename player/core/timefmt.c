#include "timefmt.h"

#include "vgm.h"

int format_uint(char* out, uint32_t value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < n; i++) {
        out[i] = digits[n - 1 - i];
    }
    out[n] = 0;
    return n;
}

int format_time(char* out, uint32_t samples) {
    uint32_t seconds = samples / VGM_SAMPLE_RATE;
    int n = format_uint(out, seconds / 60);
    uint32_t s = seconds % 60;
    out[n++] = ':';
    out[n++] = (char)('0' + s / 10);
    out[n++] = (char)('0' + s % 10);
    out[n] = 0;
    return n;
}
