#include "tunes.h"

#include "../core/gbfs.h"
#include "../core/playable.h"
#include "../core/timefmt.h"

#define ROM_START ((const uint8_t*)0x08000000)
#define ROM_LIMIT ((const uint8_t*)0x0A000000)
#define IMAGE_ALIGN 256u

/* The first byte past the player image, from the linker script. */
extern const uint8_t __rom_end[];

static gbfs_archive archive;
/* 8 KiB: in EWRAM, zeroed at the start, out of the fast memory the sound code needs. */
__attribute__((section(".sbss"))) static playable_set playable;

uint32_t tunes_init(void) {
    /* The archive starts at the image's size, which the build pads to 256 bytes; if a tool
     * placed it further on, the 256-byte scan still finds it. */
    uint32_t image = (uint32_t)(__rom_end - ROM_START);
    image = (image + IMAGE_ALIGN - 1) & ~(IMAGE_ALIGN - 1);
    if (gbfs_find(&archive, ROM_START + image, ROM_LIMIT) != 0) {
        return 0;
    }
    playable_clear(&playable, archive.count);
    for (uint32_t i = 0; i < playable.count; i++) {
        /* Most of a hostile archive is no tune at all: it is passed over at a glance (the
         * menu's label reads it whole to say why). */
        uint32_t size;
        vgm_info info;
        if (vgm_may_be_tune(tune_data(i, &size), size) && tune_info(i, &info)) {
            playable_mark(&playable, i);
        }
    }
    return playable.count;
}

int32_t tune_find_playable(int32_t from, int32_t step) {
    return playable_find(&playable, from, step);
}

const playable_set* tunes_playable(void) {
    return &playable;
}

const uint8_t* tune_data(uint32_t index, uint32_t* size) {
    return gbfs_entry(&archive, index, size);
}

int tune_info(uint32_t index, vgm_info* info) {
    uint32_t size;
    const uint8_t* data = tune_data(index, &size);
    if (data == 0) {
        size = 0; /* read as an empty file: "not a VGM file" */
    }
    vgm_read_info(data, size, info); /* a damaged header's info says why */
    return vgm_playable(info);
}

void tune_text(uint32_t index, const vgm_info* info, gd3_text* text) {
    text->title[GD3_ENGLISH][0] = 0;
    text->title[GD3_JAPANESE][0] = 0;
    text->game[GD3_ENGLISH][0] = 0;
    text->game[GD3_JAPANESE][0] = 0;
    uint32_t size;
    const uint8_t* data = tune_data(index, &size);
    if (data != 0) {
        gd3_read(data, size, info, text); /* a tune that is no VGM has no tag offset */
    }
    if (text->title[GD3_ENGLISH][0] != 0 || text->title[GD3_JAPANESE][0] != 0) {
        return;
    }
    /* No tag, or a tag without a title: the file's name where the archive keeps one, else the
     * tune's number; a game is kept if there is one. */
    const uint8_t* name = gbfs_name(&archive, index);
    if (name != 0 && gbfs_name_text(name, text->title[GD3_ENGLISH], GD3_TEXT_MAX) != 0) {
        return;
    }
    char number[16] = "Tune ";
    format_uint(number + 5, index + 1);
    for (int i = 0; i == 0 || number[i - 1] != 0; i++) {
        text->title[GD3_ENGLISH][i] = (uint8_t)number[i];
    }
}
