#include "engine.h"

/* 2^24 / 44100 = 380 + 19216 / 44100 CPU cycles a tune sample. */
#define CYCLES_PER_TUNE_SAMPLE 380u
#define CYCLES_PER_TUNE_SAMPLE_REST 19216u

LUTEBOX_HOT uint32_t engine_output_position(engine* e, uint32_t due) {
    uint32_t left = due - e->map_due;
    e->map_due = due;
    while (left != 0) {
        /* Steps of at most 2^16 samples keep every product within 32 bits. */
        uint32_t step = left > 0xFFFFu ? 0xFFFFu : left;
        left -= step;
        uint32_t rest = step * CYCLES_PER_TUNE_SAMPLE_REST + e->map_cycle_fraction;
        uint32_t cycles = step * CYCLES_PER_TUNE_SAMPLE + rest / VGM_SAMPLE_RATE;
        e->map_cycle_fraction = rest % VGM_SAMPLE_RATE;
        uint32_t samples = cycles + e->map_sample_fraction;
        /* samples / sample_cycles by the reciprocal: the GBA has no divide instruction, and
         * this runs for every write. The estimate is the quotient or one more. */
        uint32_t whole = (uint32_t)(((uint64_t)samples * e->sample_reciprocal) >> 32);
        if (whole * e->sample_cycles > samples) {
            whole--;
        }
        e->map_out += whole;
        e->map_sample_fraction = samples - whole * e->sample_cycles;
    }
    return e->map_out;
}

/* The DAC's paths run only in tunes with a YM2612: on the GBA they run from its overlay, in
 * fast memory while such a tune plays. */

/* The DAC holds the level of its last write up to buffer sample `upto`. Inlined into its two
 * callers: a DAC write fills a sample or two, less than a call costs. */
static inline void dac_fill(chip_dac* d, uint32_t upto) {
    uint8_t level = d->now;
    for (uint32_t i = d->filled; i < upto; i++) {
        d->level[i] = level;
    }
    if (upto > d->filled) {
        d->filled = (uint16_t)upto;
    }
}

/* A write of the DAC's level at tune sample `due`: the level from its own sample on (from where
 * rendering stands, when late), with nothing rendered. */
LUTEBOX_OVERLAY(ym2612) static void dac_write(void* ctx, uint32_t due, uint8_t value) {
    engine* e = (engine*)ctx;
    chip_dac* d = &e->ym2612.dac;
    uint32_t at =
        (due == e->map_due ? e->map_out : engine_output_position(e, due)) - e->buffer_start;
    if ((int32_t)at > 0) {
        dac_fill(d, at < e->frame_samples ? at : e->frame_samples);
    }
    d->now = value;
}

/* The DAC's levels up to buffer sample `upto` set for the YM2612's render from where it
 * stands. */
LUTEBOX_OVERLAY(ym2612) static void dac_ready(engine* e, uint32_t upto) {
    dac_fill(&e->ym2612.dac, upto);
    e->ym2612.dac.pos = (uint16_t)e->rendered;
}

/* A new buffer: no level of it set yet. (The YM2612 shares its memory with the chips that never
 * play beside it.) */
static inline void dac_restart(engine* e) {
    if (e->chips & VGM_HAS(VGM_YM2612)) {
        e->ym2612.dac.filled = 0;
    }
}

/* The DAC of the YM2612 `chip` when the write sets its level, else 0. */
static inline chip_dac* dac_of(engine* e, uint8_t chip, uint8_t port, uint8_t reg) {
    if (reg != VGM_YM2612_DAC || port != 0 || chip != VGM_YM2612) {
        return 0;
    }
    return &e->ym2612.dac;
}

LUTEBOX_HOT static void render_to(engine* e, uint32_t upto) {
    uint32_t n = upto - e->rendered;
    if (n == 0) {
        return; /* writes at one sample: most of a busy tune's */
    }
    if (e->chips & VGM_HAS(VGM_YM2612)) {
        dac_ready(e, upto);
    }
    chip_frame* out = e->acc + e->rendered;
    for (uint32_t chips = e->chips; chips != 0; chips &= chips - 1) {
        uint32_t id = (uint32_t)__builtin_ctz(chips);
        e->ops[id]->render(e->state[id], out, n);
    }
    e->rendered = upto;
}

/* Renders the buffer up to the sample of the command that runs now. A command that runs late
 * (the tune wrote faster than a buffer's bound) takes effect where rendering stands. */
LUTEBOX_HOT static void catch_up(engine* e) {
    uint32_t at = engine_output_position(e, e->player.due) - e->buffer_start;
    if ((int32_t)at > (int32_t)e->rendered) {
        render_to(e, at < e->frame_samples ? at : e->frame_samples);
    }
}

LUTEBOX_HOT static void on_write(void* ctx, uint8_t chip, uint8_t port, uint8_t reg,
                                 uint8_t value) {
    engine* e = (engine*)ctx;
    /* The interpreter calls only for chips the header names, which the engine set up. */
    if (dac_of(e, chip, port, reg) != 0) {
        dac_write(e, e->player.due, value);
        return;
    }
    /* Writes at the sample of the one before (most of a busy tune's) find it rendered. */
    if (e->player.due != e->map_due) {
        catch_up(e);
    }
    e->ops[chip]->write(e->state[chip], port, reg, value);
}

/* NES APU memory from the tune: two bytes of CPU address, then the bytes that lie there. */
#define BLOCK_NES_RAM 0xC2

/* The NES APU a data block is for, or 0 when it is for none the tune has. */
static nesapu* nes_block_target(engine* e, uint8_t type, int second, uint32_t size) {
    uint32_t chip = VGM_NESAPU + (second ? 1u : 0u);
    if (type != BLOCK_NES_RAM || (e->chips & VGM_HAS(chip)) == 0 || size < 2) {
        return 0;
    }
    return &e->nes[chip - VGM_NESAPU];
}

/* Maps a block's bytes at the CPU address its first two bytes give. */
static void map_nes_block(nesapu* nes, const uint8_t* data, uint32_t size) {
    nesapu_map(nes, (uint16_t)(data[0] | (data[1] << 8)), data + 2, size - 2);
}

static void on_block(void* ctx, uint8_t type, int second, const uint8_t* data, uint32_t size) {
    engine* e = (engine*)ctx;
    nesapu* nes = nes_block_target(e, type, second, size);
    if (nes == 0) {
        return;
    }
    catch_up(e);
    map_nes_block(nes, data, size);
}

/* Turns what is rendered of the buffer and not yet mixed into output samples. */
LUTEBOX_HOT static void mix_rendered(engine* e) {
    uint32_t from = e->mixed;
    mixer_output(&e->mixer, e->acc + from, e->left + from, e->right + from, e->rendered - from);
    e->mixed = e->rendered;
}

/* The volume falls to nothing where the tune ends, and steps through the fade at the end of the
 * buffers (after all of a buffer's commands). What was rendered before keeps its volume. */
static void on_volume(void* ctx, uint16_t volume) {
    engine* e = (engine*)ctx;
    if (e->player.state == VGM_ENDED) {
        catch_up(e);
    } else if (e->player.state == VGM_FADING) {
        render_to(e, e->frame_samples);
    }
    if (e->left != 0) {
        mix_rendered(e);
    }
    mixer_set_volume(&e->mixer, volume);
}

/* Sets chip `id` up when the tune plays it, at its clock moved into the range any machine
 * used (chips.def), so that an absurd clock costs no more than a real one. */
static void add_chip(engine* e, uint32_t id, const chip_ops* ops, void* state, uint32_t clock,
                     uint32_t flags) {
    if ((e->chips & VGM_HAS(id)) == 0) {
        return;
    }
    e->ops[id] = ops;
    e->state[id] = state;
    ops->reset(state, vgm_sane_clock(vgm_row_of(id), clock), flags, e->rate_hz);
}

void engine_start(engine* e, const uint8_t* data, const vgm_info* info) {
    int too_heavy;
    uint32_t rate = engine_pick_rate(engine_costs(info), &too_heavy);
    engine_start_at(e, data, info, rate);
    e->too_heavy = (uint8_t)too_heavy;
}

void engine_start_at(engine* e, const uint8_t* data, const vgm_info* info, uint32_t rate_index) {
    const engine_rate* rate = &engine_rates[rate_index < ENGINE_RATE_COUNT ? rate_index : 0];
    /* Only as many of a chip as its row says play (a tune asking for more is not playable). */
    e->chips = info->chips & VGM_SOFT_MASK;
    for (uint32_t id = 0; id < VGM_SOFT_CHIPS; id += 2) {
        if (vgm_row_of(id)->count < 2) {
            e->chips &= ~VGM_HAS(id + 1u);
        }
    }
    e->sample_cycles = rate->sample_cycles;
    e->sample_reciprocal =
        (uint32_t)((0x100000000ull + rate->sample_cycles - 1u) / rate->sample_cycles);
    e->frame_samples = rate->frame_samples;
    e->rate_hz = rate->hz;
    e->rate_index = (uint8_t)(rate - engine_rates);
    e->too_heavy = 0;
    e->rendered = 0;
    e->mixed = 0;
    e->left = 0;
    e->right = 0;
    e->buffer_start = 0;
    e->tune_fraction = 0;
    e->map_due = 0;
    e->map_out = 0;
    e->map_cycle_fraction = 0;
    e->map_sample_fraction = 0;
    for (uint32_t i = 0; i < ENGINE_FRAME_SAMPLES; i++) {
        e->acc[i] = 0;
    }
    /* Every software chip of chips.def, the second of a pair at its own clock when the
     * header gives one. */
    for (uint32_t i = 0; i < 2; i++) {
#define PLAYED(ROW, NAME, VARIANT, AT, SINCE, COUNT, VARIANT_PLAYS, CLOCK, MIN, MAX, CMD, PORTS, \
               OVERLAYS, COST, LETTERS, STATE, OPS, FLAGS, METER, ...)                         \
    if (i < COUNT) {                                                                           \
        uint32_t second = info->second_clock[VGM_##ROW / 2];                                   \
        add_chip(e, VGM_##ROW + i, &OPS, &e->STATE, i && second ? second : info->CLOCK, FLAGS); \
    }
#include "chips.def"
    }
    mixer_reset(&e->mixer, info->volume_modifier, e->chips);
    vgm_output out = {e, 0, on_write, on_block, on_volume, dac_write};
    vgm_start(&e->player, data, info, &out);
}

LUTEBOX_HOT void engine_render(engine* e, int8_t* left, int8_t* right) {
    /* The tune's clock at the end of this buffer: a frame's cycles in 44,100 Hz samples. */
    uint64_t ticks = (uint64_t)ENGINE_FRAME_CYCLES * VGM_SAMPLE_RATE + e->tune_fraction;
    e->tune_fraction = (uint32_t)ticks & 0xFFFFFFu;
    e->left = left;
    e->right = right;
    if (e->chips & VGM_HAS(VGM_YM2612)) {
        /* The DAC's levels wait in the left output's bytes that are not yet mixed: the YM2612
         * reads a sample's level when it renders it, before the mixer writes that sample. */
        e->ym2612.dac.level = (uint8_t*)left;
    }
    vgm_advance(&e->player, (uint32_t)(ticks >> 24), ENGINE_BUFFER_COMMANDS);
    render_to(e, e->frame_samples);
    mix_rendered(e);
    e->buffer_start += e->frame_samples;
    e->rendered = 0;
    e->mixed = 0;
    dac_restart(e);
}

/* A seek's replay: the chips take the writes at once, with nothing rendered or mixed. */
static void skip_write(void* ctx, uint8_t chip, uint8_t port, uint8_t reg, uint8_t value) {
    engine* e = (engine*)ctx;
    chip_dac* dac = dac_of(e, chip, port, reg);
    if (dac != 0) {
        dac->now = value;
        return;
    }
    e->ops[chip]->write(e->state[chip], port, reg, value);
}

static void skip_block(void* ctx, uint8_t type, int second, const uint8_t* data, uint32_t size) {
    nesapu* nes = nes_block_target((engine*)ctx, type, second, size);
    if (nes != 0) {
        map_nes_block(nes, data, size);
    }
}

static void skip_volume(void* ctx, uint16_t volume) {
    mixer_set_volume(&((engine*)ctx)->mixer, volume);
}

int engine_skip_some(engine* e, uint32_t target, uint32_t budget) {
    vgm_player* p = &e->player;
    if (target > p->now || vgm_behind(p)) {
        vgm_output played = p->out;
        vgm_output silent = {e, 0, skip_write, skip_block, skip_volume, 0};
        p->out = silent;
        vgm_skip(p, target > p->now ? target - p->now : 0, budget);
        p->out = played;
    }
    return !vgm_active(p) || (p->now >= target && !vgm_behind(p));
}

void engine_skip(engine* e, uint32_t target) {
    engine_skip_some(e, target, 0xFFFFFFFFu);
    engine_skip_done(e);
}

void engine_skip_done(engine* e) {
    /* The next buffer starts at the interpreter's time: the clock map begins again there. */
    e->rendered = 0;
    e->mixed = 0;
    dac_restart(e);
    e->tune_fraction = 0;
    e->map_due = e->player.now;
    e->map_out = e->buffer_start;
    e->map_cycle_fraction = 0;
    e->map_sample_fraction = 0;
}
