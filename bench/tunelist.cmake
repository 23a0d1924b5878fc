# The tune list at scale: folder trees of 10,000 to 100,000 tunes against `find` over the same
# tree, a playlist taking over 20,000 and 40,000 root tunes, deleting 50,000 and 100,000
# selected nodes, the root sort, a 100 MB playlist, and the memory per node. Makes its trees in
# a temporary folder and prints the doubling ratios at the end. Run: bin/tunelist_bench
add_executable(tunelist_bench ${CMAKE_CURRENT_LIST_DIR}/tunelist_bench.cpp)
target_link_libraries(tunelist_bench PRIVATE marlquist_tunelist benchmark::benchmark
                                             marlquist_warnings)
