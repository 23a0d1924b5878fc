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

static int format_seconds(char* out, uint32_t seconds) {
    int n = format_uint(out, seconds / 60);
    uint32_t s = seconds % 60;
    out[n++] = ':';
    out[n++] = (char)('0' + s / 10);
    out[n++] = (char)('0' + s % 10);
    out[n] = 0;
    return n;
}

int format_time(char* out, uint32_t samples) {
    return format_seconds(out, samples / VGM_SAMPLE_RATE);
}

int format_duration(char* out, uint32_t samples) {
    uint32_t seconds = samples / VGM_SAMPLE_RATE;
    if (samples % VGM_SAMPLE_RATE >= VGM_SAMPLE_RATE / 2) {
        seconds++;
    }
    return format_seconds(out, seconds);
}

int format_length(char* out, uint32_t pass, uint32_t loop) {
    int n = format_duration(out, pass);
    if (loop != 0) {
        out[n++] = '+';
        n += format_duration(out + n, loop);
    }
    return n;
}
