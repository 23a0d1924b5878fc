/* The VGM header as the format defines it: the chips a tune names (from chips.def), their
 * clocks and variants, its lengths and loop, and one verdict on it: playable, or why not
 * (damaged, a chip the player lacks, two chips that cannot play together). The player reads
 * it for its menu and its engine; the window and marlquist-cli link the same code, so that
 * all three say the same of every tune. Plain C without any GBA dependency. */
#ifndef LUTEBOX_VGM_HEADER_H
#define LUTEBOX_VGM_HEADER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VGM_SAMPLE_RATE 44100u
/* Commands at the start of a YM2612 tune that vgm_read_info looks through for PCM. */
#define VGM_PCM_LOOK 256u
/* A tune with a loop point plays its loop this many more times, then fades out. */
#define VGM_EXTRA_LOOPS 2u
#define VGM_FADE_SAMPLES (4u * VGM_SAMPLE_RATE)
/* Output volume during the fade runs from VGM_VOLUME_FULL down to 0. */
#define VGM_VOLUME_FULL 256u

/* The chips the player can play, as bits of vgm_info.chips, from chips.def. The software chips
 * come in pairs (a tune's header may ask for two of each): chip id VGM_SN76489 + 1 is the
 * second SN76489. The chips the GBA has itself follow them. */
enum {
#define PLAYED(ROW, ...) VGM_##ROW, VGM_##ROW##_2,
#include "chips.def"
    VGM_SOFT_CHIPS, /* the chips above are rendered in software */
    VGM_LAST_SOFT = VGM_SOFT_CHIPS - 1,
#define HARDWARE(ROW, ...) VGM_##ROW,
#include "chips.def"
    VGM_CHIP_IDS,
    VGM_NO_CHIP = 0xFF
};
#define VGM_HAS(id) (1u << (id))
#define VGM_SOFT_MASK (VGM_HAS(VGM_SOFT_CHIPS) - 1u)

/* Every chip the header can name, by its row in chips.def (the extra header's chip id). */
enum {
#define PLAYED(ROW, ...) VGM_ROW_##ROW,
#define HARDWARE(ROW, ...) VGM_ROW_##ROW,
#define UNPLAYED(ROW, ...) VGM_ROW_##ROW,
#include "chips.def"
    VGM_CHIP_ROWS
};
#define VGM_ROW_BIT(row) ((uint64_t)1 << (row))

/* One row of chips.def, as the header reader and the texts use it. */
typedef struct vgm_chip_row {
    const char* name;
    const char* variant; /* the name by bit 31 of the clock; 0 when the bit means nothing */
    uint8_t at;          /* the clock field */
    uint8_t count;       /* how many may play at once: 0 for a chip the player lacks */
    uint8_t variant_plays;
    uint8_t id;          /* VGM_<ROW>, or VGM_NO_CHIP */
    uint16_t since;      /* the first version with the field */
    uint8_t cmd;         /* the command that writes it, and the number in a row that do */
    uint8_t ports;
    uint16_t clock_field; /* the vgm_info member of its clock (offset) */
    uint32_t clock_min, clock_max;
    const char* letters; /* the test recorder's, first and second chip */
} vgm_chip_row;
extern const vgm_chip_row vgm_chip_rows[VGM_CHIP_ROWS];

/* The row of chip id `id` (VGM_SN76489_2 gives the SN76489's). */
const vgm_chip_row* vgm_row_of(uint32_t id);

/* A clock moved into its row's range: what the chip is reset with. */
static inline uint32_t vgm_sane_clock(const vgm_chip_row* row, uint32_t clock) {
    return clock < row->clock_min ? row->clock_min : clock > row->clock_max ? row->clock_max : clock;
}

/* Why a header cannot be trusted (vgm_info.damage); the texts are vgm_verdict_text's. */
typedef enum vgm_damage {
    VGM_SOUND = 0,
    VGM_NOT_VGM,       /* "not a VGM file" */
    VGM_CUT,           /* the file ends inside its header or before its data (a: the size) */
    VGM_BAD_VERSION,   /* a: the version */
    VGM_BAD_EOF,       /* the end-of-file offset lies inside the header (a: the offset) */
    VGM_DATA_INSIDE,   /* a: the data offset */
    VGM_DATA_PAST,     /* a: the data offset */
    VGM_BAD_GD3,       /* a: the GD3 offset */
    VGM_BAD_LOOP,      /* a: the loop offset */
    VGM_LONG_LOOP      /* a: the loop's samples, b: the tune's */
} vgm_damage;

typedef struct vgm_info {
    uint32_t version;
    uint32_t data_start;    /* offset of the first command */
    uint32_t data_end;      /* commands never run past this offset */
    uint32_t total_samples; /* length of one pass, without loops */
    uint32_t loop_offset;   /* absolute offset of the loop point, 0 when none */
    uint32_t loop_samples;
    uint32_t gd3_offset; /* absolute offset of the GD3 tag, 0 when none */
    uint32_t chips;      /* VGM_HAS bits of the chips the tune uses and the player plays */
    /* Every chip the header names, by row (VGM_ROW_BIT): present, with bit 30 (two of it),
     * with a variant by bit 31, and those the player cannot play (the kind, the count or the
     * variant), and the played ones whose clock lies outside their row's range. */
    uint64_t present, dual, variant, needs, odd_clock;
    /* The chips' clocks, without the flag bits; 0 when the tune has no such chip. */
    uint32_t sn_clock;
    uint32_t ay_clock;
    uint32_t nes_clock;
    uint32_t scc_clock;
    uint32_t dmg_clock;
    uint32_t ym2612_clock;
    uint32_t ym2151_clock;
    uint32_t ym2413_clock;
    uint32_t opn_clock; /* the YM2203's, YM2608's or YM2610's (a tune plays one of them) */
    /* The second chip's clock of each software pair (by id / 2) when a 1.70 extra header gives
     * it one of its own; 0 when it runs at the first's. */
    uint32_t second_clock[VGM_SOFT_CHIPS / 2];
    uint16_t sn_feedback;   /* white noise taps; 0 for the default */
    uint8_t sn_shift_width; /* 16 unless the header says otherwise */
    uint8_t sn_flags;
    uint8_t ay_type; /* 0x00.. the AY-3-8910 family, 0x10.. the YM2149 family */
    uint8_t ay_flags;
    uint8_t scc_plus;        /* the K052539 (SCC+) rather than the K051649 */
    uint8_t ym2413_vrc7;     /* Konami's VRC7 with its own instruments rather than the YM2413 */
    uint8_t ym2610b;         /* the YM2610B (six FM channels) rather than the YM2610 (four) */
    uint8_t opn_ssg_flags;   /* header byte 0x7A: the AY flags of the YM2203's and YM2608's SSG */
    uint8_t volume_modifier; /* header byte 0x7C, 0 before version 1.60 */
    /* The first commands feed the YM2612's DAC: a block of its PCM, a DAC stream, 0x8n, or the
     * DAC switched on (vgm_read_info looks at VGM_PCM_LOOK commands at most). */
    uint8_t feeds_dac;
    /* A tune before 1.10 whose one FM clock names no chip its first commands write. */
    uint8_t old_fm_unknown;
    uint8_t damage; /* a vgm_damage */
    uint32_t damage_a, damage_b;
    uint32_t loop_jumps; /* loop jumps before the fade (the header's loop base and modifier) */
    /* Two chips of the tune whose code shares its place in fast memory (overlays.h), or whose
     * state is one in the engine, so that the player cannot play them together (their rows);
     * VGM_CHIP_ROWS when there are none. */
    uint8_t clash[2];
} vgm_info;

/* The tune can be played: its header is sound, it uses at least one chip, none that the player
 * lacks, and none that clash. */
static inline int vgm_playable(const vgm_info* info) {
    return info->damage == VGM_SOUND && info->chips != 0 && info->needs == 0 &&
           info->clash[0] == VGM_CHIP_ROWS;
}

/* The file size to give vgm_read_head when only the head of the file is known. */
#define VGM_SIZE_UNKNOWN 0xFFFFFFFFu

/* Reads the header from `head`, the first `head_size` bytes of a tune of `file_size` bytes
 * (VGM_SIZE_UNKNOWN when not known). Fills `info` whatever the bytes are; returns 0 when the
 * header is sound (info->damage is VGM_SOUND), -1 when it is not. The head should hold
 * vgm_head_wanted(head, head_size) bytes, or the whole file when it is shorter. */
int vgm_read_head(const uint8_t* head, uint32_t head_size, uint32_t file_size, vgm_info* info);
/* 0 when the bytes cannot be a tune at all (no "Vgm " mark, or shorter than the fixed header):
 * a look of a few cycles, for the start-up's pass over every tune of an archive. */
static inline int vgm_may_be_tune(const uint8_t* data, uint32_t size) {
    return data != 0 && size >= 0x40 && data[0] == 'V' && data[1] == 'g' && data[2] == 'm' &&
           data[3] == ' ';
}
/* The same for a whole tune of `size` bytes. */
int vgm_read_info(const uint8_t* data, uint32_t size, vgm_info* info);

/* Before 1.10 a tune's one FM clock (0x10) stood for whichever FM chip it used: the YM2413, the
 * YM2612 or the YM2151. Its first FM command tells which; the search stops after this many bytes
 * of commands: an FM tune sets its chip up in its first commands, and the menu reads headers
 * while a tune plays, at about 60 cycles a byte from the cartridge (15,000 here, a label's time).
 * The window reads old tunes by the same rule. */
#define VGM_OLD_FM_SCAN 256u
/* The most bytes vgm_head_wanted asks for. */
#define VGM_HEAD_MAX 0x1000u
/* How many of a tune's first bytes vgm_read_head needs, from the `have` bytes read so far
 * (0x100 are always enough to tell): the header up to the data, and the first commands it looks
 * through (an old tune's FM commands, a Mega Drive tune's PCM), one more byte to tell whether
 * the file goes on. At most VGM_HEAD_MAX. */
uint32_t vgm_head_wanted(const uint8_t* head, uint32_t have);

/* Samples the tune lasts as the player plays it: one pass, the extra loops and the fade. */
uint32_t vgm_play_length(const vgm_info* info);

/* Bytes each command takes, its command byte included, as the VGM format fixes them: 0 for the
 * end command, the data block (whose length is in its operands) and bytes without a documented
 * length. The one table the interpreter and the header's scans step by. */
extern const uint8_t vgm_command_size[256];

#ifdef __cplusplus
}
#endif

#endif
