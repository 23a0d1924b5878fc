# Dropping 10,000 tunes on the window, offscreen, as one folder and as 10,000 files: how long
# the window goes without handling its messages, and when it repaints its status text.
# Run: QT_QPA_PLATFORM=offscreen bin/ui_drop_bench [tunes] [runs]
if(TARGET marlquist_ui)
    find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
    add_executable(ui_drop_bench ${CMAKE_CURRENT_LIST_DIR}/ui_drop_bench.cpp)
    target_link_libraries(ui_drop_bench PRIVATE marlquist_ui Qt6::Test marlquist_warnings)
endif()
