/* Finishes the player image after objcopy: sets the header complement byte at 0xBD and pads
 * the image with zeros to a multiple of 256 bytes, so that an archive appended at the image's
 * size is also where a 256-byte scan looks.
 *
 * usage: gba_header_fix <input.bin> <output.gba>
 * Exit status 0 on success; 1 with a message on stderr otherwise. */
#include <stdio.h>
#include <stdlib.h>

#define HEADER_END 0xC0
#define COMPLEMENT_AT 0xBD
#define FIXED_AT 0xB2
#define FIXED_VALUE 0x96
#define ALIGN 256

static int fail(const char* what, const char* path) {
    fprintf(stderr, "gba_header_fix: %s: %s\n", what, path);
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: gba_header_fix <input.bin> <output.gba>\n");
        return 1;
    }
    FILE* in = fopen(argv[1], "rb");
    if (!in)
        return fail("cannot open", argv[1]);
    if (fseek(in, 0, SEEK_END) != 0)
        return fail("cannot seek", argv[1]);
    long size = ftell(in);
    rewind(in);
    if (size < HEADER_END) {
        fclose(in);
        return fail("too short for a cartridge header", argv[1]);
    }
    long padded = (size + ALIGN - 1) / ALIGN * ALIGN;
    unsigned char* image = calloc((size_t)padded, 1);
    if (!image)
        return fail("out of memory", argv[1]);
    size_t got = fread(image, 1, (size_t)size, in);
    fclose(in);
    if (got != (size_t)size) {
        free(image);
        return fail("cannot read", argv[1]);
    }
    if (image[3] != 0xEA || image[FIXED_AT] != FIXED_VALUE) {
        free(image);
        return fail("no branch at 0 or no 0x96 at 0xB2", argv[1]);
    }
    unsigned char sum = 0;
    for (int i = 0xA0; i < COMPLEMENT_AT; i++) {
        sum = (unsigned char)(sum - image[i]);
    }
    image[COMPLEMENT_AT] = (unsigned char)(sum - 0x19);

    FILE* out = fopen(argv[2], "wb");
    if (!out) {
        free(image);
        return fail("cannot create", argv[2]);
    }
    size_t put = fwrite(image, 1, (size_t)padded, out);
    free(image);
    if (fclose(out) != 0 || put != (size_t)padded) {
        remove(argv[2]);
        return fail("cannot write", argv[2]);
    }
    return 0;
}
