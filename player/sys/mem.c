/* The two library routines the compiler emits on its own for struct copies and clears. We
 * link no C library, so nothing else of one (and none of its strings) lands in the image. */
#include <stddef.h>

void* memset(void* dest, int value, size_t n) {
    unsigned char* d = dest;
    while (n--) {
        *d++ = (unsigned char)value;
    }
    return dest;
}

void* memcpy(void* dest, const void* src, size_t n) {
    unsigned char* d = dest;
    const unsigned char* s = src;
    while (n--) {
        *d++ = *s++;
    }
    return dest;
}
