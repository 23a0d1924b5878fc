# The player's sources, relative to player/, named once for the GBA build (player/CMakeLists.txt),
# the host's libraries of the same code (player/core, tests/player; the benches and the fuzzers
# link or name these) and the fuzzers.

# The header reader and its texts: the window and marlquist-cli link them too.
set(LUTEBOX_HEADER_SOURCES core/vgm_header.c core/chipnames.c core/overlays.c)
# The interpreter, the Game Boy map, the archive and the menu's portable pieces.
set(LUTEBOX_CORE_SOURCES
    core/vgm.c core/pcm_stream.c core/dmg.c core/gd3.c core/gbfs.c core/timefmt.c
    core/playable.c core/playorder.c core/saverecord.c core/glyphs.c core/row_layout.c)
# The engine and its software chips.
set(LUTEBOX_CHIP_SOURCES
    core/engine.c core/meters.c core/engine_rate.c core/engine_switch.c core/meter_strip.c
    core/chip.c core/mixer.c core/sn76489_synth.c core/ay8910.c core/nesapu.c core/nesapu_mix.c
    core/scc.c core/ym2151.c core/ym2151_render.c core/ym2151_tables.c
    core/ym2413.c core/ym2413_render.c core/ym2413_tables.c core/ym2413_patches.c
    core/ym2612.c core/ym2612_envelope.c core/ym2612_render.c core/fm_tables.c core/opn.c)
# The YM2612's operator kernels: ARM code on the GBA, their portable C twins on the host.
set(LUTEBOX_KERNELS_GBA_SOURCES core/ym2612_kernels.s)
set(LUTEBOX_KERNELS_HOST_SOURCES core/ym2612_kernels.c)
# The console's side, on the GBA only.
set(LUTEBOX_GBA_SOURCES
    gba/main.c gba/menu.c gba/screen.c gba/font.c gba/tunes.c gba/tune_labels.c gba/playback.c
    gba/dsound.c gba/sram.c gba/sleep.c gba/overlay_load.c gba/ym2151_pairs.s
    sys/mem.c sys/crt0.s sys/irq.s)

# `out` set to the sources of the lists named after it, as full paths.
function(lutebox_source_paths out)
    set(paths)
    foreach(list_name ${ARGN})
        foreach(source ${${list_name}})
            list(APPEND paths ${PROJECT_SOURCE_DIR}/player/${source})
        endforeach()
    endforeach()
    set(${out} ${paths} PARENT_SCOPE)
endfunction()
