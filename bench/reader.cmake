# The tune reader against plain zlib inflate (.vgz) and plain read(2) (.vgm), on a corpus of
# VGM-like data made by the benchmark itself. Prints the two ratios at the end.
add_executable(reader_bench ${CMAKE_CURRENT_LIST_DIR}/reader_bench.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/../tests/unit/rom/support/GzipFixtures.cpp)
target_include_directories(reader_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/unit/rom)
target_link_libraries(reader_bench PRIVATE marlquist_rom ZLIB::ZLIB benchmark::benchmark
                                           marlquist_warnings)
