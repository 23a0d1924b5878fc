#include "vgm.h"

#include "le.h"
#include "overlays.h"

#define VGM_MAGIC 0x206D6756u  /* "Vgm " */
#define CLOCK_MASK 0x3FFFFFFFu /* the top bits flag dual chips and variants */

/* A header field: zero when it lies in the command data or past the end of the file. */
static uint32_t header_u32(const uint8_t* data, uint32_t size, uint32_t data_start, uint32_t at) {
    if (at + 4 > data_start || at + 4 > size) {
        return 0;
    }
    return read_u32(data + at);
}

/* A field that holds an offset relative to itself: absolute offset, or 0 when unset or
 * outside the file. */
static uint32_t header_offset(const uint8_t* data, uint32_t size, uint32_t data_start,
                              uint32_t at) {
    uint32_t rel = header_u32(data, size, data_start, at);
    if (rel == 0 || rel >= size - at) {
        return 0;
    }
    return at + rel;
}

/* Chips the player has no sound for, by the header field that holds their clock. */
typedef struct missing_chip {
    uint8_t at;
    const char* name;
} missing_chip;
static const missing_chip missing_chips[] = {
    {0x38, "SegaPCM"}, {0x40, "RF5C68"},   {0x50, "YM3812"},     {0x54, "YM3526"},
    {0x58, "Y8950"},   {0x5C, "YMF262"},   {0x60, "YMF278B"},    {0x64, "YMF271"},
    {0x68, "YMZ280B"}, {0x6C, "RF5C164"},  {0x70, "PWM"},        {0x88, "MultiPCM"},
    {0x8C, "uPD7759"}, {0x90, "OKIM6258"}, {0x98, "OKIM6295"},   {0xA0, "K054539"},
    {0xA4, "HuC6280"}, {0xA8, "C140"},     {0xAC, "K053260"},    {0xB0, "Pokey"},
    {0xB4, "QSound"},  {0xB8, "SCSP"},     {0xC0, "WonderSwan"}, {0xC4, "VSU"},
    {0xC8, "SAA1099"}, {0xCC, "ES5503"},   {0xD0, "ES5506"},     {0xD8, "X1-010"},
    {0xDC, "C352"},    {0xE0, "GA20"}};

#define DUAL_BIT 0x40000000u
#define VARIANT_BIT 0x80000000u

/* A header byte: zero when it lies in the command data or past the end of the file. */
static uint8_t header_u8(const uint8_t* data, uint32_t size, uint32_t data_start, uint32_t at) {
    return at < data_start && at < size ? data[at] : 0;
}

/* Notes a chip of the pair that starts at `id`: one, or two with the dual bit of its clock. */
static uint32_t chip_pair(uint32_t raw_clock, uint32_t id) {
    if ((raw_clock & CLOCK_MASK) == 0) {
        return 0;
    }
    return (raw_clock & DUAL_BIT) ? VGM_HAS(id) | VGM_HAS(id + 1) : VGM_HAS(id);
}

/* Loop jumps before the fade: the usual count scaled by the loop modifier (sixteenths, 0 for
 * one) less the loop base, as VGM players count them, and at least one. */
static uint32_t loop_jumps(uint8_t modifier, int8_t base) {
    int32_t scaled = ((int32_t)VGM_EXTRA_LOOPS * (modifier ? modifier : 16) + 8) / 16 - base;
    return scaled < 1 ? 1u : (uint32_t)scaled;
}

/* What old_fm_chip finds besides a chip id: no FM command before the commands end, or none in
 * the bytes it looks at. */
#define OLD_FM_NONE 0xFFu
#define OLD_FM_UNKNOWN 0xFEu
static uint32_t old_fm_chip(const uint8_t* d, uint32_t start, uint32_t end);
/* The chips whose code has its place in the first place of fast memory (overlays.h), in the order
 * the menu names a clash by (the window's the same): the NES APU and the FM chips. The OPN family
 * shares the YM2612's code and the place of its state, so two of them clash too. */
typedef struct shared_chip {
    uint8_t id; /* the first of its pair */
    uint8_t opn;
    const char* name;
} shared_chip;
static const shared_chip shared_chips[] = {{VGM_NESAPU, 0, "NES APU"}, {VGM_YM2612, 1, "YM2612"},
                                           {VGM_YM2203, 1, "YM2203"},  {VGM_YM2608, 1, "YM2608"},
                                           {VGM_YM2610, 1, "YM2610"},  {VGM_YM2151, 0, "YM2151"},
                                           {VGM_YM2413, 0, "YM2413"}};

/* Two chips of the tune that cannot play together, in `clash`: two of the OPN family, or two
 * whose code shares its place in fast memory; the first two of shared_chips that it has. */
static void find_clash(vgm_info* v) {
    const char* found[2] = {0, 0};
    uint32_t n = 0, opn = 0;
    for (uint32_t i = 0; i < sizeof shared_chips / sizeof shared_chips[0]; i++) {
        const shared_chip* c = &shared_chips[i];
        if (v->chips & (VGM_HAS(c->id) | VGM_HAS(c->id + 1u))) {
            opn += c->opn;
            if (n < 2) {
                found[n++] = c->name;
            }
        }
    }
    overlay_id first, second;
    if (opn >= 2 || overlay_clash(overlay_set(v->chips), &first, &second)) {
        v->clash[0] = found[0];
        v->clash[1] = found[1];
    }
}
static int feeds_dac(const uint8_t* d, uint32_t pos, uint32_t end);

int vgm_read_info(const uint8_t* data, uint32_t size, vgm_info* info) {
    if (data == 0 || size < 0x40 || read_u32(data) != VGM_MAGIC) {
        return -1;
    }
    vgm_info v = {0};
    v.version = read_u32(data + 0x08);
    v.data_start = 0x40;
    if (v.version >= 0x150) {
        uint32_t rel = read_u32(data + 0x34);
        if (rel != 0 && rel < size - 0x34) {
            v.data_start = 0x34 + rel;
        }
    }
    uint32_t start = v.data_start;
    v.data_end = size;
    uint32_t eof = header_offset(data, size, start, 0x04);
    if (eof > start && eof < size) {
        v.data_end = eof;
    }
    v.total_samples = header_u32(data, size, start, 0x18);
    v.loop_offset = header_offset(data, size, start, 0x1C);
    v.loop_samples = header_u32(data, size, start, 0x20);
    if (v.loop_offset < start || v.loop_offset >= v.data_end || v.loop_samples == 0) {
        v.loop_offset = 0;
        v.loop_samples = 0;
    }
    v.gd3_offset = header_offset(data, size, start, 0x14);

    uint32_t sn = header_u32(data, size, start, 0x0C);
    uint32_t ay = header_u32(data, size, start, 0x74);
    uint32_t nes = header_u32(data, size, start, 0x84);
    uint32_t scc = header_u32(data, size, start, 0x9C);
    /* Headers before 1.10 end before the YM2612's and the YM2151's fields. */
    uint32_t opm = v.version >= 0x110 ? header_u32(data, size, start, 0x30) : 0;
    uint32_t ym2612 = v.version >= 0x110 ? header_u32(data, size, start, 0x2C) : 0;
    uint32_t opll = header_u32(data, size, start, 0x10);
    uint32_t old_fm = OLD_FM_NONE;
    if (v.version < 0x110 && (opll & CLOCK_MASK) != 0) {
        /* The one FM clock goes to the chip the commands write; its flag bits came later. */
        uint32_t fm_clock = opll & CLOCK_MASK;
        old_fm = old_fm_chip(data, start, v.data_end);
        opll = old_fm == VGM_YM2413 ? fm_clock : 0;
        ym2612 = old_fm == VGM_YM2612 ? fm_clock : 0;
        opm = old_fm == VGM_YM2151 ? fm_clock : 0;
    }
    v.sn_clock = sn & CLOCK_MASK;
    v.ay_clock = ay & CLOCK_MASK;
    v.nes_clock = nes & CLOCK_MASK;
    v.scc_clock = scc & CLOCK_MASK;
    v.dmg_clock = header_u32(data, size, start, 0x80) & CLOCK_MASK;
    v.ym2612_clock = ym2612 & CLOCK_MASK;
    v.ym2151_clock = opm & CLOCK_MASK;
    v.ym2413_clock = opll & CLOCK_MASK;
    /* The OPN family's fields came with 1.51. */
    uint32_t opn = v.version >= 0x151 ? header_u32(data, size, start, 0x44) : 0;
    uint32_t opna = v.version >= 0x151 ? header_u32(data, size, start, 0x48) : 0;
    uint32_t opnb = v.version >= 0x151 ? header_u32(data, size, start, 0x4C) : 0;
    v.opn_clock = (opn & CLOCK_MASK)    ? opn & CLOCK_MASK
                  : (opna & CLOCK_MASK) ? opna & CLOCK_MASK
                                        : opnb & CLOCK_MASK;
    v.ym2610b = (opnb & CLOCK_MASK) != 0 && (opnb & VARIANT_BIT) != 0;
    v.chips = chip_pair(sn, VGM_SN76489) | chip_pair(ay, VGM_AY8910) | chip_pair(nes, VGM_NESAPU) |
              chip_pair(scc, VGM_SCC) | chip_pair(opm, VGM_YM2151) | chip_pair(ym2612, VGM_YM2612) |
              chip_pair(opn, VGM_YM2203) | chip_pair(opna, VGM_YM2608) |
              chip_pair(opnb, VGM_YM2610) | (v.ym2413_clock ? VGM_HAS(VGM_YM2413) : 0) |
              (v.dmg_clock ? VGM_HAS(VGM_DMG) : 0);
    v.sn_shift_width = 16;
    if (v.version >= 0x110) {
        v.sn_feedback = (uint16_t)(header_u8(data, size, start, 0x28) |
                                   (header_u8(data, size, start, 0x29) << 8));
        uint8_t width = header_u8(data, size, start, 0x2A);
        if (width != 0) {
            v.sn_shift_width = width;
        }
    }
    if (v.version >= 0x151) {
        v.sn_flags = header_u8(data, size, start, 0x2B);
        v.ay_type = header_u8(data, size, start, 0x78);
        v.ay_flags = header_u8(data, size, start, 0x79);
        v.opn_ssg_flags = header_u8(data, size, start, 0x7A);
    }
    v.scc_plus = v.scc_clock != 0 && (scc & VARIANT_BIT) != 0;
    v.ym2413_vrc7 = v.ym2413_clock != 0 && (opll & VARIANT_BIT) != 0;
    uint8_t loop_modifier = v.version >= 0x151 ? header_u8(data, size, start, 0x7F) : 0;
    int8_t loop_base = 0;
    if (v.version >= 0x160) {
        v.volume_modifier = header_u8(data, size, start, 0x7C);
        loop_base = (int8_t)header_u8(data, size, start, 0x7E);
    }
    v.loop_jumps = loop_jumps(loop_modifier, loop_base);

    /* Variants of chips the player has that it does not play. */
    if (v.sn_clock != 0 && (sn & VARIANT_BIT)) {
        v.missing = "T6W28";
    } else if (v.nes_clock != 0 && (nes & VARIANT_BIT)) {
        v.missing = "FDS";
    } else if (v.chips & VGM_HAS(VGM_YM2612_2)) {
        v.missing = "YM2612 x2"; /* one FM chip takes most of a frame already */
    } else if (v.ym2151_clock != 0 && (opm & DUAL_BIT)) {
        v.missing = "YM2151 x2"; /* one takes most of the CPU */
    } else if (v.ym2151_clock != 0 && (opm & VARIANT_BIT)) {
        v.missing = "YM2164";
    } else if (v.chips & VGM_HAS(VGM_YM2203_2)) {
        v.missing = "YM2203 x2";
    } else if (v.chips & VGM_HAS(VGM_YM2608_2)) {
        v.missing = "YM2608 x2"; /* six FM channels and an SSG: one is the most a frame holds */
    } else if (v.chips & VGM_HAS(VGM_YM2610_2)) {
        v.missing = v.ym2610b ? "YM2610B x2" : "YM2610 x2";
    } else if (old_fm == OLD_FM_UNKNOWN) {
        v.missing = "YM2413/YM2612/YM2151";
    } else if (v.ym2413_clock != 0 && (opll & DUAL_BIT)) {
        /* A dense tune on one YM2413 takes more than half of a frame; two would not fit. */
        v.missing = v.ym2413_vrc7 ? "VRC7 x2" : "YM2413 x2";
    }
    for (uint32_t i = 0; v.missing == 0 && i < sizeof missing_chips / sizeof missing_chips[0];
         i++) {
        const missing_chip* c = &missing_chips[i];
        if (c->at >= 0x2C && v.version < 0x110) {
            break; /* older headers end before these fields */
        }
        if ((header_u32(data, size, start, c->at) & CLOCK_MASK) != 0) {
            v.missing = c->name;
        }
    }
    if (v.chips & VGM_HAS(VGM_YM2612)) {
        v.feeds_dac = (uint8_t)feeds_dac(data, v.data_start, v.data_end);
    }
    if (v.missing == 0) {
        find_clash(&v);
    }
    *info = v;
    return 0;
}

uint32_t vgm_play_length(const vgm_info* info) {
    if (info->loop_offset == 0) {
        return info->total_samples;
    }
    return info->total_samples + info->loop_jumps * info->loop_samples + VGM_FADE_SAMPLES;
}

void vgm_init(vgm_player* p) {
    vgm_player zero = {0};
    *p = zero;
}

void vgm_start(vgm_player* p, const uint8_t* data, const vgm_info* info, const vgm_output* out) {
    vgm_init(p);
    p->data = data;
    p->info = *info;
    p->out = *out;
    p->pos = info->data_start;
    p->loops_left = info->loop_jumps;
    p->volume = VGM_VOLUME_FULL;
    p->last_loop_due = 0xFFFFFFFFu;
    p->state = info->data_start < info->data_end ? VGM_PLAYING : VGM_ENDED;
    if (p->out.set_volume) {
        p->out.set_volume(p->out.ctx, p->volume);
    }
}

/* Bytes that follow a command byte, for every command whose length the format fixes.
 * 0xFF marks commands handled apart (end, data block) and bytes with no documented length. */
#define LEN_SPECIAL 0xFF
static uint8_t operand_length(uint8_t cmd) {
    if (cmd >= 0x30 && cmd <= 0x3F)
        return 1;
    if (cmd >= 0x40 && cmd <= 0x4E)
        return 2;
    if (cmd == 0x4F || cmd == 0x50)
        return 1;
    if (cmd >= 0x51 && cmd <= 0x5F)
        return 2;
    if (cmd == 0x61)
        return 2;
    if (cmd == 0x62 || cmd == 0x63)
        return 0;
    if (cmd == 0x68)
        return 11;
    if (cmd >= 0x70 && cmd <= 0x8F)
        return 0;
    switch (cmd) {
        case 0x90:
            return 4;
        case 0x91:
            return 4;
        case 0x92:
            return 5;
        case 0x93:
            return 10;
        case 0x94:
            return 1;
        case 0x95:
            return 4;
        default:
            break;
    }
    if (cmd >= 0xA0 && cmd <= 0xBF)
        return 2;
    if (cmd >= 0xC0 && cmd <= 0xDF)
        return 3;
    if (cmd >= 0xE0)
        return 4;
    return LEN_SPECIAL;
}

/* Bytes each command takes, its command byte included, as operand_length gives them: the menu
 * reads old tunes' headers while a tune plays, so old_fm_chip steps by a table lookup rather
 * than by that function's chain of tests, from slow memory. 0 for the end command, the data
 * block (whose length is in its operands) and bytes without a documented length. */
static const uint8_t command_size[256] = {
    [0x30 ... 0x3F] = 2, [0x40 ... 0x4E] = 3, [0x4F ... 0x50] = 2, [0x51 ... 0x5F] = 3,
    [0x61] = 3,          [0x62 ... 0x63] = 1, [0x68] = 12,         [0x70 ... 0x8F] = 1,
    [0x90 ... 0x91] = 5, [0x92] = 6,          [0x93] = 11,         [0x94] = 2,
    [0x95] = 5,          [0xA0 ... 0xBF] = 3, [0xC0 ... 0xDF] = 4, [0xE0 ... 0xFF] = 5};

/* The FM chip of a tune before 1.10, by its first FM command in the first VGM_OLD_FM_SCAN bytes
 * of commands: VGM_YM2413, VGM_YM2612 or VGM_YM2151. OLD_FM_NONE when the commands end before
 * one (the end command, or one the interpreter stops at), OLD_FM_UNKNOWN when they go on past
 * the bytes looked at. A command counts only whole, as the interpreter runs it. */
static uint32_t old_fm_chip(const uint8_t* d, uint32_t start, uint32_t end) {
    uint32_t stop = end;
    uint32_t cut = OLD_FM_NONE;
    if (start < end && end - start > VGM_OLD_FM_SCAN) {
        stop = start + VGM_OLD_FM_SCAN;
        cut = OLD_FM_UNKNOWN;
    }
    for (uint32_t pos = start; pos < stop;) {
        uint32_t cmd = d[pos];
        uint32_t size = command_size[cmd];
        if (cmd == 0x67) { /* 0x67 0x66 type size32 data */
            if (stop - pos < 7) {
                return cut;
            }
            size = 7 + (read_u32(d + pos + 3) & 0x7FFFFFFFu);
        } else if (size == 0) {
            return OLD_FM_NONE; /* the end command, or one whose length nobody knows */
        }
        if (stop - pos < size) {
            return cut;
        }
        if (cmd - 0x51u <= 0x54u - 0x51u) {
            static const uint8_t fm_chip[4] = {VGM_YM2413, VGM_YM2612, VGM_YM2612, VGM_YM2151};
            return fm_chip[cmd - 0x51u];
        }
        pos += size;
    }
    return cut;
}

/* Whether the commands from `pos` on feed the YM2612's DAC early: a data block of its PCM, a
 * stream command, a 0x8n, or the DAC switched on (register 0x2B's bit 7) among the first
 * VGM_PCM_LOOK. A tune sets its chips up before it plays, so a look at its start is enough; it
 * steps by command_size, as the menu reads the headers of Mega Drive tunes while one plays. */
static int feeds_dac(const uint8_t* d, uint32_t pos, uint32_t end) {
    for (uint32_t n = 0; n < VGM_PCM_LOOK && pos < end; n++) {
        uint32_t cmd = d[pos];
        /* YM2612 writes first: they are most of a Mega Drive tune's first commands. */
        if (cmd - 0x52u <= 1u && end - pos >= 3) {
            if (cmd == 0x52 && d[pos + 1] == VGM_YM2612_DAC_ON && (d[pos + 2] & 0x80u)) {
                return 1;
            }
            pos += 3;
            continue;
        }
        uint32_t size = command_size[cmd];
        if (cmd == 0x67) { /* 0x67 0x66 type size32 data */
            if (end - pos < 7) {
                return 0;
            }
            if (d[pos + 2] == PCM_BANK_YM2612) {
                return 1;
            }
            size = 7 + (read_u32(d + pos + 3) & 0x7FFFFFFFu);
        } else if (size == 0) {
            return 0; /* the end, or a command of no known length */
        }
        if (end - pos < size) {
            return 0; /* cut short: the interpreter stops there */
        }
        if ((cmd & 0xF0u) == 0x80u || cmd - 0x90u <= 0x95u - 0x90u) {
            return 1;
        }
        pos += size;
    }
    return 0;
}

static void set_volume(vgm_player* p, uint16_t volume) {
    if (volume != p->volume) {
        p->volume = volume;
        if (p->out.set_volume) {
            p->out.set_volume(p->out.ctx, volume);
        }
    }
}

/* The end command: loop, start the fade, or stop. */
static void end_of_data(vgm_player* p) {
    if (p->info.loop_offset == 0 || p->due == p->last_loop_due) {
        p->state = VGM_ENDED;
        return;
    }
    p->last_loop_due = p->due;
    if (p->loops_left > 0) {
        p->loops_left--;
    } else if (p->state == VGM_PLAYING) {
        p->state = VGM_FADING;
        p->fade_start = p->due;
    }
    p->pos = p->info.loop_offset;
}

/* A write to software chip `chip`, when the tune has it. */
static inline __attribute__((always_inline)) void write_chip(vgm_player* p, uint32_t chip,
                                                             uint8_t port, uint8_t reg,
                                                             uint8_t value) {
    if ((p->info.chips & VGM_HAS(chip)) && p->out.write_chip) {
        p->out.write_chip(p->out.ctx, (uint8_t)chip, port, reg, value);
    }
}

/* The PCM paths run only in tunes with a YM2612 whose writes go out: on the GBA they run from
 * its overlay, in fast memory while such a tune plays. */
static inline int pcm_plays(const vgm_player* p) {
    return (p->info.chips & VGM_HAS(VGM_YM2612)) && p->out.write_chip;
}

/* 0x8n: the byte at the bank pointer to the YM2612's DAC. */
LUTEBOX_OVERLAY(ym2612) static void write_pcm_byte(vgm_player* p, uint32_t offset) {
    int level = pcm_byte(&p->pcm, p->data, &p->pcm.cursor, offset);
    if (level < 0) {
        return;
    }
    if (p->out.write_dac != 0) {
        p->out.write_dac(p->out.ctx, p->due, (uint8_t)level);
    } else {
        p->out.write_chip(p->out.ctx, VGM_YM2612, 0, VGM_YM2612_DAC, (uint8_t)level);
    }
}

/* Four bytes of the tune read at once, little-endian as the GBA and the host are. */
typedef uint32_t __attribute__((may_alias, aligned(4))) aligned_word;

LUTEBOX_COLD void vgm_skip(vgm_player* p, uint32_t samples, uint32_t budget) {
    if (!vgm_active(p)) {
        return;
    }
    const uint32_t target = p->now + samples;
    const uint8_t* d = p->data;
    for (uint32_t run = 0; run < budget && vgm_active(p); run++) {
        if (p->pcm.playing != 0) {
            /* Streams interleave their writes with the commands: the plain way keeps the order. */
            vgm_advance(p, target - p->now, budget - run);
            return;
        }
        uint32_t pos = p->pos;
        const uint32_t end = p->info.data_end;
        if (pos < end && (d[pos] & 0xF0u) == 0x80u && p->due <= target) {
            /* In locals: this loop runs for every byte of the DAC's, from ROM. */
            uint32_t due = p->due, bank = p->pcm.pos;
            uint8_t cmd;
            /* Four commands a word where the run is long: a word of 0x8n bytes, their waits
             * summed at once (at most 60, so the run stops short of the target by a word). */
            while (pos < end && ((uintptr_t)(d + pos) & 3u) != 0 &&
                   ((cmd = d[pos]) & 0xF0u) == 0x80u && due <= target) {
                due += cmd & 0x0Fu;
                bank++;
                pos++;
            }
            while (end - pos >= 4u && ((uintptr_t)(d + pos) & 3u) == 0 && due + 60u <= target) {
                uint32_t word = *(const aligned_word*)(const void*)(d + pos);
                if ((word & 0xF0F0F0F0u) != 0x80808080u) {
                    break;
                }
                due += ((word & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
                bank += 4u;
                pos += 4u;
            }
            while (pos < end && ((cmd = d[pos]) & 0xF0u) == 0x80u && due <= target) {
                due += cmd & 0x0Fu;
                bank++;
                pos++;
            }
            const uint32_t first = p->pcm.pos;
            p->pos = pos;
            p->due = due;
            p->pcm.pos = bank;
            /* The last byte there is: a run may read on past the bank's end, which writes
             * nothing. */
            uint32_t last = bank - 1u;
            if (last >= p->pcm.size && first < p->pcm.size) {
                last = p->pcm.size - 1u;
            }
            if (pcm_plays(p)) {
                write_pcm_byte(p, last);
            }
            continue;
        }
        /* One command the plain way (or the time up to the target when none is due). */
        vgm_advance(p, target - p->now, 1);
        if (p->now >= target && !vgm_behind(p)) {
            return;
        }
    }
}

LUTEBOX_COLD uint32_t vgm_next_due(const vgm_player* p) {
    int slot = pcm_next_stream(&p->pcm);
    return slot >= 0 && p->pcm.stream[slot].due < p->due ? p->pcm.stream[slot].due : p->due;
}

/* The playing stream whose write comes before the next command (moving `next` to its time),
 * or -1. */
LUTEBOX_OVERLAY(ym2612) static int stream_before(const vgm_player* p, uint32_t* next) {
    int slot = pcm_next_stream(&p->pcm);
    if (slot < 0 || p->pcm.stream[slot].due >= *next) {
        return -1;
    }
    *next = p->pcm.stream[slot].due;
    return slot;
}

/* The writes of the stream in `slot`, each at the stream's own time, that fall before the next
 * command (which goes first at the same sample), no later than `target` and before any other
 * stream's next write: at most `budget` of them, in one call, as a stream writes thousands of
 * times a second. Returns how many ran. */
LUTEBOX_OVERLAY(ym2612)
static uint32_t run_stream(vgm_player* p, uint32_t slot, uint32_t target, uint32_t budget) {
    pcm_stream* s = &p->pcm.stream[slot];
    const uint8_t bit = (uint8_t)(1u << slot);
    uint32_t last = p->due - 1u < target ? p->due - 1u : target; /* the caller found s->due < due */
#if PCM_STREAMS > 1
    for (uint32_t bits = p->pcm.playing & (uint8_t)~bit; bits != 0; bits &= bits - 1) {
        /* At the same sample, the stream in the lower slot writes first. */
        uint32_t other = (uint32_t)__builtin_ctz(bits);
        uint32_t before = p->pcm.stream[other].due - (other < slot ? 1u : 0u);
        if (before < last) {
            last = before;
        }
    }
#endif
    /* Set up only for a chip of the tune (pcm_stream_command), so the output is all it takes. */
    void (*write)(void*, uint8_t, uint8_t, uint8_t, uint8_t) = p->out.write_chip;
    void (*to_dac)(void*, uint32_t, uint8_t) =
        s->chip == VGM_YM2612 && s->port == 0 && s->reg == VGM_YM2612_DAC ? p->out.write_dac : 0;
    /* The outputs take the time of a write from due: the stream's, for these. */
    uint32_t due = p->due;
    uint32_t n = 0;
    while (n < budget && (p->pcm.playing & bit) && s->due <= last) {
        int value = pcm_byte(&p->pcm, p->data, &s->cursor, pcm_stream_offset(s));
        if (value >= 0 && to_dac != 0) {
            to_dac(p->out.ctx, s->due, (uint8_t)value);
        } else if (value >= 0 && write != 0) {
            p->due = s->due;
            write(p->out.ctx, s->chip, s->port, s->reg, (uint8_t)value);
        }
        pcm_stream_advance(&p->pcm, slot);
        n++;
    }
    p->due = due;
    return n;
}

/* The chip and port (bit 7) of commands 0x52-0x59: the YM2612's ports 0 and 1, the YM2151, the
 * YM2203, the YM2608's ports 0 and 1, the YM2610's. (0xA5-0xA9, their second chips, never
 * play.) */
#define PORT_1 0x80u
static const uint8_t yamaha_target[8] = {VGM_YM2612, VGM_YM2612 | PORT_1, VGM_YM2151,
                                         VGM_YM2203, VGM_YM2608,          VGM_YM2608 | PORT_1,
                                         VGM_YM2610, VGM_YM2610 | PORT_1};

/* Runs the command at p->pos. Returns 0 when the tune cannot go on. Inlined into the loop
 * of vgm_advance, which runs it up to thousands of times a frame. */
static inline __attribute__((always_inline)) int run_command(vgm_player* p) {
    const uint8_t* d = p->data;
    uint32_t pos = p->pos;
    uint32_t end = p->info.data_end;
    uint8_t cmd = d[pos];
    /* The chip writes come first: they are most of every tune. */
    if (cmd == 0xB3 && end - pos > 2) {
        p->pos = pos + 3;
        if ((p->info.chips & VGM_HAS(VGM_DMG)) && (d[pos + 1] & 0x80) == 0 && p->out.write_dmg) {
            p->out.write_dmg(p->out.ctx, d[pos + 1], d[pos + 2]);
        }
        return 1;
    }
    if (cmd == 0x50 && end - pos > 1) {
        p->pos = pos + 2;
        write_chip(p, VGM_SN76489, VGM_SN_DATA, 0, d[pos + 1]);
        return 1;
    }
    if ((uint8_t)(cmd - 0x52u) < sizeof yamaha_target && end - pos > 2) {
        p->pos = pos + 3;
        uint8_t target = yamaha_target[cmd - 0x52u];
        write_chip(p, target & 0x7Fu, target >> 7, d[pos + 1], d[pos + 2]);
        return 1;
    }
    if ((cmd & 0xF0u) == 0x80u) {
        p->pos = pos + 1;
        uint32_t offset = p->pcm.pos++; /* the pointer moves on whether a byte is there or not */
        if (pcm_plays(p)) {
            write_pcm_byte(p, offset);
        }
        p->due += cmd & 0x0Fu;
        return 1;
    }
    if ((cmd == 0xA0 || cmd == 0xB4) && end - pos > 2) {
        const uint8_t reg = d[pos + 1];
        p->pos = pos + 3;
        write_chip(p, (cmd == 0xA0 ? VGM_AY8910 : VGM_NESAPU) + (reg >> 7u), 0, reg & 0x7F,
                   d[pos + 2]);
        return 1;
    }
    uint8_t len = operand_length(cmd);

    if (len == LEN_SPECIAL) {
        if (cmd == 0x66) {
            end_of_data(p);
            return p->state != VGM_ENDED;
        }
        if (cmd == 0x67) {
            /* 0x67 0x66 type size32 data; bit 31 of the size marks the second chip's */
            if (end - pos < 7)
                return 0;
            uint32_t size = read_u32(d + pos + 3) & 0x7FFFFFFFu;
            if (size > end - pos - 7)
                return 0;
            p->pos = pos + 7 + size;
            pcm_add_block(&p->pcm, d[pos + 2], pos, size);
            if (p->out.data_block) {
                p->out.data_block(p->out.ctx, d[pos + 2], (d[pos + 6] & 0x80) != 0, d + pos + 7,
                                  size);
            }
            return 1;
        }
        return 0; /* no documented length: the rest cannot be parsed */
    }
    if (end - pos <= len) {
        return 0;
    }
    const uint8_t* a = d + pos + 1;
    p->pos = pos + 1 + len;
    /* 0xB3, 0x50, 0x52-0x59, 0xA0 and 0xB4 never come here: whole ones ran above, cut-off ones
     * ended the tune. */
    switch (cmd) {
        case 0x30:
            write_chip(p, VGM_SN76489_2, VGM_SN_DATA, 0, a[0]);
            break;
        case 0x4F:
            write_chip(p, VGM_SN76489, VGM_SN_STEREO, 0, a[0]);
            break;
        case 0x3F:
            write_chip(p, VGM_SN76489_2, VGM_SN_STEREO, 0, a[0]);
            break;
        case 0xD2:
            write_chip(p, VGM_SCC + (a[0] >> 7), a[0] & 0x7F, a[1], a[2]);
            break;
        case 0xA4:
            write_chip(p, VGM_YM2151_2, 0, a[0], a[1]);
            break;
        case 0x51:
            write_chip(p, VGM_YM2413, 0, a[0], a[1]);
            break;

        case 0x61:
            p->due += (uint32_t)a[0] | ((uint32_t)a[1] << 8);
            break;
        case 0x62:
            p->due += 735;
            break;
        case 0x63:
            p->due += 882;
            break;
        default:
            if (cmd >= 0x70 && cmd <= 0x7F) {
                p->due += (uint32_t)(cmd & 0x0F) + 1;
            } else if ((cmd >= 0x90 && cmd <= 0x95) || cmd == 0xE0) {
                pcm_stream_command(&p->pcm, d, cmd, a, p->due,
                                   p->out.write_chip ? p->info.chips : 0);
            }
            break;
    }
    return 1;
}

LUTEBOX_HOT uint32_t vgm_advance(vgm_player* p, uint32_t samples, uint32_t budget) {
    if (!vgm_active(p)) {
        return 0;
    }
    uint32_t target = p->now + samples;
    uint32_t run = 0;
    uint32_t streamed = 0;
    uint32_t stream_budget =
        budget > 0xFFFFFFFFu / VGM_STREAM_WRITES ? 0xFFFFFFFFu : budget * VGM_STREAM_WRITES;
    for (;;) {
        /* Commands and stream writes in time order; a command first at the same sample, so
         * that a stream starts after the command that starts it. */
        uint32_t next = p->due;
        int slot = p->pcm.playing != 0 ? stream_before(p, &next) : -1;
        if (next > target) {
            break;
        }
        if (slot >= 0 ? streamed == stream_budget : run == budget) {
            if (target - next > VGM_MAX_LAG) {
                target = next + VGM_MAX_LAG;
            }
            break;
        }
        if (slot >= 0) {
            streamed += run_stream(p, (uint32_t)slot, target, stream_budget - streamed);
            continue;
        }
        run++;
        if (p->pos >= p->info.data_end || !run_command(p)) {
            p->state = VGM_ENDED;
            break;
        }
    }
    if (p->state == VGM_ENDED) {
        p->now = p->due < target ? p->due : target;
        set_volume(p, 0);
        return run;
    }
    p->now = target;
    if (p->state == VGM_FADING) {
        uint32_t elapsed = target - p->fade_start;
        if (elapsed >= VGM_FADE_SAMPLES) {
            p->state = VGM_ENDED;
            set_volume(p, 0);
        } else {
            set_volume(p,
                       (uint16_t)(VGM_VOLUME_FULL - elapsed * VGM_VOLUME_FULL / VGM_FADE_SAMPLES));
        }
    }
    return run;
}
