# The real-tune bench: every tune of a folder of real .vgm/.vgz files (kept outside the
# repository) built into a ROM with marlquist-cli and played headless in libmgba; a row per tune
# (chips, rates, missed buffers, CPU, position against real time, loudness) and a summary per
# family. The mixer's own figures come from the player's engine compiled for the host. Not run
# by ctest. Run: bin/real_tune_bench FOLDER [--seconds N]
if(TARGET lutebox AND TARGET lutebox_chips_host AND TARGET marlquist-cli)
    find_package(ZLIB REQUIRED)
    add_executable(real_tune_bench ${CMAKE_CURRENT_LIST_DIR}/real_tune_bench.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/player_emulator.cpp)
    target_link_libraries(real_tune_bench PRIVATE lutebox_chips_host lutebox_core_host mgba m
                                                  ZLIB::ZLIB marlquist_warnings)
    target_include_directories(real_tune_bench PRIVATE ${PROJECT_SOURCE_DIR}/player)
    add_dependencies(real_tune_bench lutebox marlquist-cli)
    target_compile_definitions(real_tune_bench PRIVATE LUTEBOX_GBA_PATH="${LUTEBOX_GBA}"
                               MARLQUIST_CLI_PATH="$<TARGET_FILE:marlquist-cli>")
endif()
