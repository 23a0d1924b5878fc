#include "playback.h"

#include "../core/dmg.h"
#include "../core/engine.h"
#include "../core/meters.h"
#include "../core/tick_clock.h"
#include "../core/vgm.h"
#include "dsound.h"
#include "hw.h"
#include "overlay_load.h"

/* Two interpreters read the tune that plays. The Game Boy one runs in the sound tick, on the
 * free-running clock, and writes the GBA's own Game Boy channels as the tune's time comes (a
 * command runs at most a tick, 0.44 ms, after its time unless the tune writes faster than a
 * tick's bound; the clock never drifts, see tick_clock.h). The software one runs in the main
 * loop inside the engine, ahead of time, rendering each write at its own sample into the
 * buffers that Direct Sound plays; both start at the same cycle, so the two stay together. */
static vgm_player player; /* the Game Boy channels */
static dmg_map dmg;
static engine soft;
static sample_clock tune_clock;
static volatile uint8_t paused;
static volatile uint32_t irq_cycles;
/* A quarter of a tick at the tune's rate (the rate rendered last, a frame or two ahead). */
static uint32_t tick_work_cycles = TICK_CYCLES / 4u;
static uint8_t has_dmg;   /* the tune drives the Game Boy channels */
static uint8_t has_soft;  /* the tune drives software chips */
static uint8_t soft_over; /* the software interpreter has ended */
static uint32_t soft_end; /* the buffer in which it ended */
/* The software interpreter's time after each buffer: the position while that buffer plays;
 * and the rate it plays at. */
static uint32_t buffer_position[DSOUND_BUFFERS];
__attribute__((section(".sbss"))) static uint16_t buffer_rate[DSOUND_BUFFERS];
__attribute__((section(".sbss"))) static uint16_t buffer_cycles[DSOUND_BUFFERS];
/* The CPU clock at the last switch of buffers. */
static volatile uint32_t last_switch;

/* The rate follows what the buffers really cost. The cost table's guess starts the tune. The
 * next buffers go one rate down at once after a buffer whose rendering took more than
 * RATE_OVERRUN_CYCLES (its pass will overrun the frame and use up the buffer ready ahead), or
 * that was rendered with none waiting to play (that margin is gone already), or when the
 * buffers' running average (over about eight) passes RATE_DOWN_CYCLES (no time left to win the
 * margin back). A single dear buffer below that is what the buffer ready ahead is for. One rate
 * up is tried when, over rate_hold buffers, the dearest scaled to the higher rate's samples
 * stays under 90 % of RATE_OVERRUN_CYCLES and the average under RATE_UP_CYCLES; a step up
 * that has to come down again within that time doubles the wait, so that a tune on the edge
 * settles instead of going up and down. The render's own cycles count with the sound
 * interrupts that fall inside it; the rest of the frame is the menu's and the interrupts'. */
#define RATE_OVERRUN_CYCLES (ENGINE_FRAME_CYCLES / 100u * 92u)
#define RATE_DOWN_CYCLES (ENGINE_FRAME_CYCLES / 100u * 72u)
#define RATE_UP_CYCLES (ENGINE_FRAME_CYCLES / 100u * 60u)
#define RATE_HOLD_FIRST 120u  /* two seconds */
#define RATE_HOLD_LONGEST 3840u /* a minute */
__attribute__((section(".sbss"))) static uint32_t rate_hold;      /* buffers at a rate before a step up is tried */
__attribute__((section(".sbss"))) static uint32_t rate_buffers;   /* buffers rendered since the last change */
__attribute__((section(".sbss"))) static uint32_t rate_dearest;
__attribute__((section(".sbss"))) static uint32_t rate_recent; /* running average, cycles */
__attribute__((section(".sbss"))) static uint32_t rate_settling; /* buffers before a lost margin counts */
#define RATE_SETTLE_AT_START 30u
#define RATE_SETTLE_AFTER_CHANGE 8u   /* the dearest of them, cycles */
__attribute__((section(".sbss"))) static uint32_t rate_changes;   /* changes since power-on, for tests */

/* A seek under way: the software interpreter replays the tune silently towards seek_soft in
 * slices of a frame's part, so that the screen and the keys go on; the sound waits (silent)
 * until it has landed. The Game Boy side, cheap to replay, lands at once. */
#define SEEK_SLICE_CYCLES (ENGINE_FRAME_CYCLES / 4u * 3u)
#define SEEK_SLICE_COMMANDS 16u
__attribute__((section(".sbss"))) static uint8_t seeking;
__attribute__((section(".sbss"))) static uint32_t seek_target; /* where the seek lands, the position shown meanwhile */
__attribute__((section(".sbss"))) static uint32_t seek_soft;   /* the software interpreter's target */

/* Remembered points of the tune: each interpreter's state as it stood at every SNAPSHOT_EVERY
 * samples, so that a seek back replays at most that much and not all from the start. The
 * software side keeps the whole engine; the Game Boy side its interpreter and the tune's last
 * write to each register, which the hardware cannot give back. 24 points (3 KiB each for the
 * engine) cover 12 minutes; in EWRAM, out of the fast memory the sound code needs. */
#define SNAPSHOT_EVERY (30u * VGM_SAMPLE_RATE)
#define SNAPSHOTS_MAX 24u
typedef struct dmg_point {
    vgm_player player;
    uint8_t regs[DMG_REGISTERS];
} dmg_point;
__attribute__((section(".sbss"))) static engine snapshots[SNAPSHOTS_MAX];
__attribute__((section(".sbss"))) static dmg_point dmg_points[SNAPSHOTS_MAX];
static uint32_t snapshots_taken;
static uint32_t dmg_points_taken;

/* A seek runs every command up to its target at once. */
#define SEEK_COMMANDS 0xFFFFFFFFu

/* The Game Boy map stores straight to the sound registers (sound_io.h): no port functions. */
static const sound_port port = {0, 0};

LUTEBOX_HOT static void out_volume(void* ctx, uint16_t volume) {
    (void)ctx;
    dmg_set_volume(&dmg, volume);
}

static const vgm_output dmg_output = {&dmg, dmg_write_vgm, 0, 0, out_volume, 0};

/* Gives the channels a remembered point's registers: power, wave, mix, each channel's
 * settings, and last the NRx4 writes, which start again the channels whose DAC is on. */
static void dmg_restore(const uint8_t* regs) {
    static const uint8_t nrx4[4] = {DMG_NR14, DMG_NR24, DMG_NR34, DMG_NR44};
    dmg_reset(&dmg, &port);
    dmg_set_shared(&dmg, has_soft);
    dmg_set_muted(&dmg, 1);
    dmg_write(&dmg, DMG_NR52, regs[DMG_NR52]);
    for (uint32_t reg = DMG_WAVE; reg < DMG_REGISTERS; reg++) {
        dmg_write(&dmg, (uint8_t)reg, regs[reg]);
    }
    dmg_write(&dmg, DMG_NR50, regs[DMG_NR50]);
    dmg_write(&dmg, DMG_NR51, regs[DMG_NR51]);
    for (uint32_t reg = 0; reg < DMG_NR50; reg++) {
        if (reg != nrx4[0] && reg != nrx4[1] && reg != nrx4[2] && reg != nrx4[3]) {
            dmg_write(&dmg, (uint8_t)reg, regs[reg]);
        }
    }
    for (uint32_t ch = 0; ch < 4; ch++) {
        uint8_t v = regs[nrx4[ch]];
        dmg_write(&dmg, nrx4[ch], dmg_dac_on(regs, ch) ? (uint8_t)(v | DMG_TRIGGER) : v);
    }
    for (uint32_t i = 0; i < DMG_REGISTERS; i++) {
        dmg.written[i] = regs[i];
    }
}

static void dmg_remember(void) {
    if (dmg_points_taken >= SNAPSHOTS_MAX || player.now < dmg_points_taken * SNAPSHOT_EVERY) {
        return;
    }
    dmg_point* p = &dmg_points[dmg_points_taken++];
    p->player = player;
    for (uint32_t i = 0; i < DMG_REGISTERS; i++) {
        p->regs[i] = dmg.written[i];
    }
}

LUTEBOX_HOT uint32_t cycles_now(void) {
    uint16_t high, low;
    do {
        high = REG_TM3CNT_L;
        low = REG_TM2CNT_L;
    } while (high != REG_TM3CNT_L);
    return ((uint32_t)high << 16) | low;
}

uint32_t playback_irq_cycles(void) {
    return irq_cycles;
}

uint32_t playback_underruns(void) {
    return dsound_underruns();
}

void playback_init(void) {
    vgm_init(&player);
    REG_TM2CNT_H = 0;
    REG_TM3CNT_H = 0;
    REG_TM2CNT_L = 0;
    REG_TM3CNT_L = 0;
    REG_TM3CNT_H = TM_CASCADE | TM_ENABLE;
    REG_TM2CNT_H = TM_PRESCALE_1 | TM_ENABLE;
    dsound_stop();
    dmg_power_off(&port);
}

/* Starts the software interpreter on the chips whose code overlays_load brought in. */
static void start_soft(const uint8_t* data, const vgm_info* info) {
    engine_start(&soft, data, info);
    overlays_use(&soft);
}

static void change_rate(uint32_t index) {
    uint32_t was = engine_rates[soft.rate_index].frame_samples;
    if (engine_set_rate(&soft, index)) {
        /* The average as the new rate's buffers would have cost. */
        rate_recent = (uint32_t)((uint64_t)rate_recent * soft.frame_samples / was);
        dsound_set_render_rate(soft.sample_cycles, soft.frame_samples);
        tick_work_cycles = DSOUND_TICK_SAMPLES / 4u * soft.sample_cycles;
        rate_changes++;
    }
    rate_buffers = 0;
    rate_dearest = 0;
}

/* After each buffer rendered while the sound plays: `cost` its cycles, `waiting` the buffers
 * that were ready to play when it began. */
static void govern_rate(uint32_t cost, uint32_t waiting) {
    uint32_t index = soft.rate_index;
    if (cost > rate_dearest) {
        rate_dearest = cost;
    }
    rate_buffers++;
    rate_recent = rate_recent - rate_recent / 8u + cost / 8u;
    if (rate_settling != 0) {
        rate_settling--;
    }
    /* No buffer ready: the margin is gone. Not counted while the tune's first passes settle
     * (its start reads the tune, the menu draws its rows anew), nor again before the buffers
     * of a new rate have had their chance to win it back. */
    int margin_lost = waiting == 0 && rate_settling == 0 && rate_buffers > RATE_SETTLE_AFTER_CHANGE;
    if (cost > RATE_OVERRUN_CYCLES || margin_lost || rate_recent > RATE_DOWN_CYCLES) {
        if (index + 1u < ENGINE_RATE_COUNT) {
            if (rate_buffers < rate_hold && rate_hold < RATE_HOLD_LONGEST) {
                rate_hold *= 2u; /* the last step up came back down */
            }
            change_rate(index + 1u);
        }
        return;
    }
    if (index == 0 || rate_buffers < rate_hold) {
        return;
    }
    const uint32_t up = engine_rates[index - 1u].frame_samples, now = engine_rates[index].frame_samples;
    uint32_t higher = (uint32_t)(((uint64_t)rate_dearest * up) / now);
    uint32_t higher_recent = (uint32_t)(((uint64_t)rate_recent * up) / now);
    if (higher < RATE_OVERRUN_CYCLES * 9u / 10u && higher_recent < RATE_UP_CYCLES) {
        change_rate(index - 1u);
    } else {
        /* Not yet: the next look weighs the buffers from here on. */
        rate_buffers = 0;
        rate_dearest = 0;
    }
}

/* Renders the free buffers: before the sound starts, all of them; while it plays, one, and a
 * second only while none waits to play, or when the pass began with none waiting (the pass
 * before overran its frame, and two buffers started while it rendered one) and the first took
 * less than REFILL_CYCLES: so the buffer ready ahead, the margin for a dear buffer, comes back
 * instead of staying lost until a buffer is missed. A pass that always filled both would, once
 * a buffer costs more than half a frame, run over its frame and go on filling two every other
 * frame, leaving the keys and the menu half the frames. A tune that takes longer to render than
 * to play must not keep the main loop from the keys either. */
#define REFILL_CYCLES (ENGINE_FRAME_CYCLES / 100u * 45u)
static void render_free(int starting) {
    int8_t* l;
    const uint32_t pass_begin = cycles_now();
    const uint32_t waiting_at_start = dsound_rendered_count() - dsound_started_count();
    for (uint32_t n = 0; n < DSOUND_BUFFERS - 1 && (l = dsound_free_left()) != 0; n++) {
        uint32_t waiting = dsound_rendered_count() - dsound_started_count();
        if (n > 0 && !starting && waiting != 0 &&
            (waiting_at_start != 0 || cycles_now() - pass_begin > REFILL_CYCLES)) {
            break; /* one waits: the next pass renders the other */
        }
        uint32_t index = dsound_rendered_count();
        if (has_soft) {
            uint32_t begin = cycles_now();
            engine_render(&soft, l, dsound_free_right());
            uint32_t cost = cycles_now() - begin;
            if (!soft_over && !vgm_active(&soft.player)) {
                soft_over = 1;
                soft_end = index;
            }
            buffer_position[index % DSOUND_BUFFERS] = soft.player.now;
            buffer_rate[index % DSOUND_BUFFERS] = (uint16_t)soft.rate_hz;
            buffer_cycles[index % DSOUND_BUFFERS] = (uint16_t)soft.sample_cycles;
            dsound_rendered();
            if (engine_rate_forced()) {
                /* a measurement build: the rate stays */
            } else if (!starting) {
                govern_rate(cost, waiting);
            } else if (cost > RATE_DOWN_CYCLES && soft.rate_index + 1u < ENGINE_RATE_COUNT) {
                /* The first buffers, before the sound starts: the cost table's guess was high. */
                change_rate(soft.rate_index + 1u);
            }
        } else {
            dsound_rendered();
        }
    }
}

/* Takes the next remembered point once the software interpreter has reached its time. */
static void remember_point(void) {
    if (!has_soft || snapshots_taken >= SNAPSHOTS_MAX ||
        soft.player.now < snapshots_taken * SNAPSHOT_EVERY) {
        return;
    }
    snapshots[snapshots_taken++] = soft;
}

/* Starts the sound again where a seek has landed. */
static void sound_after_seek(void) {
    if (has_dmg) {
        dmg_set_muted(&dmg, paused);
    }
    render_free(1);
    dsound_start(has_dmg ? dmg_share(&dmg) : SND_PSG_QUARTER, !has_dmg);
    if (paused) {
        dsound_pause(1);
    }
    sample_clock_start(&tune_clock, cycles_now());
}

/* A frame's part of a seek: the software interpreter replayed on, taking the remembered points
 * it passes, until it stands at the target; then the sound starts there. */
static void seek_slice(void) {
    uint32_t begin = cycles_now();
    do {
        uint32_t stop = seek_soft;
        uint32_t point = snapshots_taken * SNAPSHOT_EVERY;
        if (snapshots_taken < SNAPSHOTS_MAX && point <= stop) {
            stop = point;
        }
        if (engine_skip_some(&soft, stop, SEEK_SLICE_COMMANDS)) {
            remember_point();
            if (stop == seek_soft || !vgm_active(&soft.player) ||
                snapshots_taken * SNAPSHOT_EVERY <= stop) {
                uint16_t ime = REG_IME;
                REG_IME = 0;
                engine_skip_done(&soft);
                seeking = 0;
                sound_after_seek();
                REG_IME = ime;
                return;
            }
        }
    } while (cycles_now() - begin < SEEK_SLICE_CYCLES);
}

/* Runs the Game Boy interpreter on to `target` silently (the channels muted), remembering
 * the points it passes. */
static void dmg_skip(uint32_t target) {
    while (dmg_points_taken < SNAPSHOTS_MAX && vgm_active(&player) &&
           dmg_points_taken * SNAPSHOT_EVERY <= target) {
        uint32_t taken = dmg_points_taken;
        uint32_t point = taken * SNAPSHOT_EVERY;
        if (point > player.now) {
            vgm_advance(&player, point - player.now, SEEK_COMMANDS);
        }
        dmg_remember();
        if (dmg_points_taken == taken) {
            break;
        }
    }
    if (target > player.now) {
        vgm_advance(&player, target - player.now, SEEK_COMMANDS);
    }
}

void playback_render(void) {
    if (seeking) {
        seek_slice();
        return;
    }
    if (!paused && (has_soft || has_dmg)) {
        render_free(0);
        remember_point();
        if (has_dmg) {
            /* The sound tick moves the Game Boy interpreter on. */
            uint16_t ime = REG_IME;
            REG_IME = 0;
            dmg_remember();
            REG_IME = ime;
        }
    }
}

int playback_start(const uint8_t* data, uint32_t size) {
    vgm_info info;
    if (vgm_read_info(data, size, &info) != 0 || !vgm_playable(&info)) {
        playback_stop();
        return -1;
    }
    playback_stop();
    if (overlays_load(info.chips) != 0) {
        return -1;
    }
    uint16_t ime = REG_IME;
    REG_IME = 0;
    has_dmg = (info.chips & VGM_HAS(VGM_DMG)) != 0;
    has_soft = (info.chips & VGM_SOFT_MASK) != 0;
    soft_over = 0;
    dmg_points_taken = 0;
    if (has_dmg) {
        dmg_reset(&dmg, &port);
        dmg_set_shared(&dmg, has_soft);
        vgm_start(&player, data, &info, &dmg_output);
        dmg_remember();
    } else {
        dmg_power_on_silent(&port);
    }
    snapshots_taken = 0;
    seeking = 0;
    rate_hold = RATE_HOLD_FIRST;
    rate_buffers = 0;
    rate_dearest = 0;
    rate_recent = 0;
    rate_settling = RATE_SETTLE_AT_START;
    if (has_soft) {
        start_soft(data, &info);
        remember_point();
        dsound_set_rate(soft.sample_cycles, soft.frame_samples);
    } else {
        dsound_set_rate(ENGINE_SAMPLE_CYCLES, ENGINE_FRAME_SAMPLES);
    }
    tick_work_cycles = dsound_tick_cycles() / 4u;
    render_free(1);
    paused = 0;
    dsound_start(has_dmg ? dmg_share(&dmg) : SND_PSG_QUARTER, !has_dmg);
    sample_clock_start(&tune_clock, cycles_now());
    REG_IME = ime;
    return 0;
}

unsigned playback_meters(uint8_t* levels, unsigned room) {
    unsigned n = 0;
    if (has_dmg && room >= 4) {
        /* NR52's low bits: the channels the hardware still plays. */
        n = meter_dmg(&dmg, (uint8_t)(REG8(SND_SOUNDCNT_X) & 15u), levels);
        if (has_soft && room > n + 1) {
            levels[n++] = METER_GAP;
        }
    }
    if (has_soft && room > n) {
        unsigned soft_voices = meter_engine(&soft, levels + n, room - n);
        if (soft_voices == 0 && n > 0 && levels[n - 1] == METER_GAP) {
            n--;
        }
        n += soft_voices;
    }
    return n;
}

void playback_stop(void) {
    uint16_t ime = REG_IME;
    REG_IME = 0;
    dsound_stop();
    vgm_init(&player);
    vgm_init(&soft.player);
    has_dmg = 0;
    has_soft = 0;
    paused = 0;
    seeking = 0;
    dmg_power_off(&port);
    REG_IME = ime;
}

void playback_pause(int pause) {
    uint16_t ime = REG_IME;
    REG_IME = 0;
    paused = pause ? 1 : 0;
    dsound_pause(paused);
    if (vgm_active(&player)) {
        dmg_set_muted(&dmg, paused);
    }
    if (!paused) {
        /* The ticks stood still: the paused time is no time of the tune's. */
        sample_clock_start(&tune_clock, cycles_now());
    }
    REG_IME = ime;
}

/* The tune samples of one Direct Sound buffer (a frame), as the engine counts them. */
#define BUFFER_TUNE_SAMPLES ((uint32_t)(((uint64_t)ENGINE_FRAME_CYCLES * VGM_SAMPLE_RATE) >> 24))

void playback_seek(uint32_t target) {
    if (!has_dmg && !has_soft) {
        return;
    }
    uint16_t ime = REG_IME;
    REG_IME = 0;
    dsound_stop();
    if (has_dmg) {
        if (target < player.now) {
            /* Back: from the last remembered point before the target (the first is the
             * tune's start). */
            uint32_t k = dmg_points_taken;
            while (k > 0 && dmg_points[k - 1].player.now > target) {
                k--;
            }
            if (k > 0) {
                player = dmg_points[k - 1].player;
                dmg_restore(dmg_points[k - 1].regs);
            } else {
                vgm_info info = player.info;
                dmg_reset(&dmg, &port);
                dmg_set_shared(&dmg, has_soft);
                vgm_start(&player, player.data, &info, &dmg_output);
            }
        }
        /* The channels take the writes but keep quiet until the replay is over (the software
         * chips' too, which runs in the frames to come: sound_after_seek). */
        dmg_set_muted(&dmg, 1);
        dmg_skip(target);
        if (!has_soft) {
            dmg_set_muted(&dmg, paused);
        }
    }
    if (has_soft) {
        /* Without the Game Boy's clock the position is the end of the buffer that plays, so
         * the first buffer after the seek ends at the target. */
        uint32_t lead = has_dmg ? 0 : BUFFER_TUNE_SAMPLES;
        uint32_t soft_target = target > lead ? target - lead : 0;
        if (soft_target < soft.player.now) {
            /* Back: from the last remembered point before the target, else the start. */
            uint32_t k = snapshots_taken;
            while (k > 0 && snapshots[k - 1].player.now > soft_target) {
                k--;
            }
            uint32_t rate = soft.rate_index;
            if (k > 0) {
                soft = snapshots[k - 1];
            } else {
                vgm_info info = soft.player.info;
                start_soft(soft.player.data, &info);
            }
            /* The point was taken at the rate of its time: the tune goes on at the one it plays
             * at now, which the sound's buffers follow. (A tune whose chips cannot change rate
             * has only the one.) */
            engine_set_rate(&soft, rate);
        }
        soft_over = 0;
        /* The replay runs in the frames to come (playback_render). */
        seeking = 1;
        rate_settling = RATE_SETTLE_AT_START;
        seek_target = target;
        seek_soft = soft_target;
    } else {
        sound_after_seek();
    }
    REG_IME = ime;
}

uint32_t playback_position(void) {
    if (seeking) {
        return seek_target;
    }
    if (has_dmg || !has_soft) {
        return player.now;
    }
    /* The buffer heard now: the one switched to last, once the one before has played its last
     * samples from the FIFOs (so that the position moves at the buffers' frame-exact edges, not
     * at the switches, which come earlier the lower the rate). */
    uint16_t ime = REG_IME;
    REG_IME = 0;
    uint32_t started = dsound_started_count();
    uint32_t since = cycles_now() - last_switch;
    REG_IME = ime;
    if (started == 0) {
        return 0;
    }
    uint32_t heard = started - 1u;
    if (heard > 0 && since < DSOUND_SWITCH_LEAD * buffer_cycles[(heard - 1u) % DSOUND_BUFFERS]) {
        heard--;
    }
    return buffer_position[heard % DSOUND_BUFFERS];
}

uint32_t playback_rate(void) {
    if (!has_soft) {
        return 0;
    }
    uint32_t started = dsound_started_count();
    return started == 0 || seeking ? soft.rate_hz : buffer_rate[(started - 1) % DSOUND_BUFFERS];
}

uint32_t playback_rate_changes(void) {
    return rate_changes;
}

int playback_finished(void) {
    if (seeking) {
        return 0;
    }
    int soft_done = !has_soft || (soft_over && dsound_started_count() > soft_end + 1);
    int dmg_done = !has_dmg || player.state == VGM_ENDED;
    return soft_done && dmg_done;
}

/* One tick's work is bounded: commands run in groups of TICK_COMMANDS while the tick has used
 * less than tick_work_cycles (a quarter of a tick at the tune's rate), so that even a tune that
 * does nothing but write leaves the menu a good part of the CPU. The commands left over run in
 * the next ticks (see VGM_MAX_LAG). */
#define TICK_COMMANDS 32u

LUTEBOX_HOT void sound_tick(void) {
    uint32_t start = cycles_now();
    if (dsound_tick()) {
        last_switch = start;
    }
    uint32_t samples = sample_clock_advance(&tune_clock, start);
    if (!paused && vgm_active(&player)) {
        vgm_advance(&player, samples, TICK_COMMANDS);
        while (vgm_behind(&player) && cycles_now() - start < tick_work_cycles) {
            vgm_advance(&player, 0, TICK_COMMANDS);
        }
        if (player.state == VGM_ENDED && !has_soft) {
            dmg_power_off(&port);
        }
    }
    irq_cycles += cycles_now() - start;
}
