#include "vgm.h"

#include "le.h"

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
 * LEN_SPECIAL marks commands handled apart (end, data block) and bytes with no documented
 * length. */
#define LEN_SPECIAL 0xFF
static inline uint8_t operand_length(uint8_t cmd) {
    return (uint8_t)(vgm_command_size[cmd] - 1u);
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
