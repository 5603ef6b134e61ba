# The LV2 UI in a GTK 3 host that embeds it through suil, as jalv.gtk3 does,
# driven with xdotool on a virtual display with a window manager.

if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "" AND TARGET Plinket_LV2)
    pkg_check_modules (PLINKET_SUIL REQUIRED IMPORTED_TARGET suil-0 gtk+-3.0 x11)

    add_executable (plinket_gtk_host_tests
        tests/gtkhost/GtkSuilHost.h
        tests/gtkhost/GtkSuilHost.cpp
        tests/gtkhost/GtkHostKeyTests.cpp
        tests/support/ScreenColours.h
        tests/support/ScreenColours.cpp)
    target_include_directories (plinket_gtk_host_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries (plinket_gtk_host_tests PRIVATE plinket_lv2_host PkgConfig::PLINKET_SUIL GTest::gtest)
    set_target_properties (plinket_gtk_host_tests PROPERTIES CROSSCOMPILING_EMULATOR "${PLINKET_ON_DISPLAY}")
    gtest_discover_tests (plinket_gtk_host_tests DISCOVERY_MODE PRE_TEST
        PROPERTIES TIMEOUT 300 LABELS "gui")
endif()
