# The LV2 plug-in as Linux hosts load it: a small host on lilv (tests/lv2)
# that discovers the built bundle, runs it, saves and restores its state and
# compares that state with the built VST3's.

if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "" AND TARGET Plinket_LV2)
    pkg_check_modules (PLINKET_LILV REQUIRED IMPORTED_TARGET lilv-0 lv2)

    add_library (plinket_lv2_host STATIC tests/lv2/Lv2Host.h tests/lv2/Lv2Host.cpp)
    target_include_directories (plinket_lv2_host PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/tests/lv2")
    target_link_libraries (plinket_lv2_host PUBLIC PkgConfig::PLINKET_LILV)
    target_compile_definitions (plinket_lv2_host PUBLIC
        PLINKET_LV2_BUNDLE="$<TARGET_FILE_DIR:Plinket_LV2>"
        PLINKET_LV2_URI="${PLINKET_LV2_URI}")
    add_dependencies (plinket_lv2_host Plinket_LV2)

    add_executable (plinket_lv2_tests
        tests/lv2/Lv2HostTests.cpp
        tests/plugin/JuceTestMain.cpp
        tests/plugin/AllocationGuard.h
        tests/plugin/AllocationGuard.cpp)
    target_link_libraries (plinket_lv2_tests PRIVATE plinket_lv2_host plinket_vst3_host GTest::gtest)
    # Counts the heap traffic of the plug-in's run() on the host's audio thread.
    target_compile_definitions (plinket_lv2_tests PRIVATE PLINKET_COUNT_ALLOCATIONS=1)
    target_compile_definitions (plinket_lv2_tests PRIVATE PLINKET_VST3_BINARY="$<TARGET_FILE:Plinket_VST3>")
    add_dependencies (plinket_lv2_tests Plinket_VST3)
    gtest_discover_tests (plinket_lv2_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endif()

# The bundle's Turtle against the installed LV2 specifications (lv2_validate):
# only the known errors of JUCE's generated Turtle may remain.
if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "" AND TARGET Plinket_LV2)
    add_test (NAME plinket_lv2_turtle
        COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/tests/lv2/validate-turtle.sh"
                "$<TARGET_FILE_DIR:Plinket_LV2>" "${CMAKE_CURRENT_SOURCE_DIR}/tests/lv2/known-turtle-errors.txt")
endif()

# LV2 run per block against the bare vector add, discovery and instantiation
# (make bench).
if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "" AND TARGET Plinket_LV2)
    add_executable (plinket_lv2_bench bench/Lv2Bench.cpp)
    target_link_libraries (plinket_lv2_bench PRIVATE plinket_lv2_host plinket_console_modules benchmark::benchmark)
    set_target_properties (plinket_lv2_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endif()

# The UI in a window of the host's on a virtual display with a window manager,
# with a fatal X error handler: the host's own connection must never see an X
# error, and no page process may outlive the UI.
if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "" AND TARGET Plinket_LV2)
    find_package (X11 REQUIRED)

    add_executable (plinket_lv2_ui_tests
        tests/lv2/Lv2UiHost.h
        tests/lv2/Lv2UiHost.cpp
        tests/lv2/Lv2UiTests.cpp
        tests/support/ProcessTree.h
        tests/support/ProcessTree.cpp
        tests/support/ScreenColours.h
        tests/support/ScreenColours.cpp
        tests/support/XErrorHandler.h
        tests/support/XErrorHandler.cpp)
    target_include_directories (plinket_lv2_ui_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries (plinket_lv2_ui_tests PRIVATE plinket_lv2_host X11::X11 GTest::gtest ${CMAKE_DL_LIBS})
    # The host's own XSetErrorHandler must be the one the plug-in's code binds to.
    set_target_properties (plinket_lv2_ui_tests PROPERTIES ENABLE_EXPORTS ON)
    set_target_properties (plinket_lv2_ui_tests PROPERTIES CROSSCOMPILING_EMULATOR "${PLINKET_ON_DISPLAY}")
    gtest_discover_tests (plinket_lv2_ui_tests DISCOVERY_MODE PRE_TEST
        PROPERTIES TIMEOUT 300 LABELS "gui"
                   ENVIRONMENT "PLINKET_SCREENSHOTS=${CMAKE_BINARY_DIR}/test-artefacts/screenshots")
endif()
