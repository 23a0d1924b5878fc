/* The engine's move from one output rate to another between two buffers (engine_set_rate): the
 * tune's clock map carried over exactly, and each chip's rate-dependent state carried over by
 * its own set_rate, so that nothing is heard but the change of the output's bandwidth. */
#include "engine.h"

/* The YM2151's move lives here rather than beside its render code: its per-sample quantities
 * scale as every chip's do, and its next block works out the steps from the registers again. */
static void ym2151_set_rate(void* chip, uint32_t old_rate, uint32_t new_rate) {
    ym2151* s = (ym2151*)chip;
    s->step_unit = s->step_unit * old_rate / new_rate;
    s->eg_step = chip_rescale(s->eg_step, old_rate, new_rate);
    s->lfo_unit = chip_rescale(s->lfo_unit, old_rate, new_rate);
    s->lfo_step = chip_rescale(s->lfo_step, old_rate, new_rate);
    s->noise_unit = chip_rescale(s->noise_unit, old_rate, new_rate);
    s->noise_step = chip_rescale(s->noise_step, old_rate, new_rate);
    for (int c = 0; c < 8; c++) {
        ym2151_channel* ch = &s->ch[c];
        /* Scaled now for the rest of the block that is under way; exact again from the next. */
        for (int i = 0; i < 4; i++) {
            ch->op[i].inc = chip_rescale(ch->op[i].inc, old_rate, new_rate);
            ch->op[i].base_inc = chip_rescale(ch->op[i].base_inc, old_rate, new_rate);
        }
        ch->pitch_dirty = 1;
        ch->dirty = 1;
    }
}

/* Each software chip's move to another rate; 0 for those whose tunes keep their first rate. */
static const chip_set_rate_fn chip_set_rate[VGM_SOFT_CHIPS] = {
    [VGM_SN76489] = sn_synth_set_rate, [VGM_SN76489_2] = sn_synth_set_rate,
    [VGM_AY8910] = ay8910_set_rate,    [VGM_AY8910_2] = ay8910_set_rate,
    [VGM_SCC] = scc_set_rate,          [VGM_SCC_2] = scc_set_rate,
    [VGM_YM2612] = ym2612_set_rate,    [VGM_YM2151] = ym2151_set_rate,
    [VGM_YM2203] = opn_set_rate,       [VGM_YM2608] = opn_set_rate,
    [VGM_YM2610] = opn_set_rate};

int engine_can_change_rate(const engine* e) {
    for (uint32_t chips = e->chips; chips != 0; chips &= chips - 1) {
        if (chip_set_rate[__builtin_ctz(chips)] == 0) {
            return 0;
        }
    }
    return e->chips != 0;
}

/* a / b rounded towards minus infinity, b > 0. */
static int32_t floor_div(int32_t a, int32_t b) {
    int32_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int engine_set_rate(engine* e, uint32_t rate_index) {
    if (rate_index >= ENGINE_RATE_COUNT || rate_index == e->rate_index ||
        !engine_can_change_rate(e)) {
        return 0;
    }
    const engine_rate* rate = &engine_rates[rate_index];
    /* The map brought to the interpreter's time, which lies within a tune sample of the next
     * buffer's start, or to its next command's when commands wait behind it (a tune that
     * writes faster than a buffer's bound): the map only moves forward, and those commands come
     * next. The place of that time from the buffer's start, in cycles (a small number either
     * side), is what carries over, with the map's fraction of a cycle. */
    uint32_t at = e->player.now;
    if (vgm_active(&e->player)) {
        uint32_t next = vgm_next_due(&e->player);
        at = next < at ? next : at;
    }
    engine_output_position(e, at > e->map_due ? at : e->map_due);
    int32_t cycles = (int32_t)(e->map_out - e->buffer_start) * (int32_t)e->sample_cycles +
                     (int32_t)e->map_sample_fraction;
    int32_t whole = floor_div(cycles, (int32_t)rate->sample_cycles);
    e->map_out = e->buffer_start + (uint32_t)whole;
    e->map_sample_fraction = (uint32_t)(cycles - whole * (int32_t)rate->sample_cycles);

    uint32_t old_hz = e->rate_hz;
    e->sample_cycles = rate->sample_cycles;
    e->sample_reciprocal =
        (uint32_t)((0x100000000ull + rate->sample_cycles - 1u) / rate->sample_cycles);
    e->frame_samples = rate->frame_samples;
    e->rate_hz = rate->hz;
    e->rate_index = (uint8_t)rate_index;
    for (uint32_t chips = e->chips; chips != 0; chips &= chips - 1) {
        uint32_t id = (uint32_t)__builtin_ctz(chips);
        chip_set_rate[id](e->state[id], old_hz, rate->hz);
    }
    return 1;
}
