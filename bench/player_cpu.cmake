# The player's CPU share of each GBA frame, measured inside the emulated console: lutebox.gba
# runs headless in libmgba and its status block reports the cycles it used per frame (timer at
# the 16.78 MHz clock). A real Game Boy tune (gbsplay's nightmode example, when installed) and
# stress tunes of 1,000 register writes a frame, for the Game Boy channels and each software chip. Run: bin/player_cpu_bench
if(TARGET lutebox)
    add_executable(player_cpu_bench ${CMAKE_CURRENT_LIST_DIR}/player_cpu_bench.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/player_emulator.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/player_tunes.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/e2e/cost_patterns.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/e2e/harness/VgmWriter.cpp)
    target_include_directories(player_cpu_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/e2e
                                                        ${PROJECT_SOURCE_DIR}/tests/e2e/harness
                                                        ${PROJECT_SOURCE_DIR}/player)
    target_link_libraries(player_cpu_bench PRIVATE benchmark::benchmark mgba m ZLIB::ZLIB
                                                   marlquist_warnings)
    add_dependencies(player_cpu_bench lutebox)
    target_compile_definitions(player_cpu_bench PRIVATE LUTEBOX_GBA_PATH="${LUTEBOX_GBA}")
endif()
