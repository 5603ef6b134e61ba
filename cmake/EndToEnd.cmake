# The plug-in end to end: the real processor and editor with the real page in
# the web view, on a virtual X display, driven with xdotool (tests/drag).
# Screenshots of every step land in the build tree's test-artefacts folder.

# A program that opens the plug-in's window through tests/drag/PluginSession:
# the given sources with the session's, the desktop driver, the drop target a
# drag out lands on, and the web view's helper copied beside the program.
function (plinket_add_window_program target)
    add_executable (${target} ${ARGN}
        tests/drag/PluginSession.h
        tests/drag/PluginSession.cpp)
    target_include_directories (${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries (${target} PRIVATE Plinket plinket_desktop_driver)
    add_dependencies (${target} plinket_drop_target)
    plinket_bundle_webview_helper (${target})
endfunction()

if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "" AND TARGET Plinket AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/editor/Editor.h")
    plinket_add_window_program (plinket_plugin_tests
        tests/drag/PluginTestMain.cpp
        tests/drag/DragOutTests.cpp
        tests/drag/EndToEndTests.cpp)

    set_target_properties (plinket_plugin_tests PROPERTIES CROSSCOMPILING_EMULATOR "${PLINKET_ON_DISPLAY}")
    gtest_discover_tests (plinket_plugin_tests DISCOVERY_MODE PRE_TEST
        PROPERTIES TIMEOUT 180 LABELS "gui"
                   ENVIRONMENT "PLINKET_SCREENSHOTS=${CMAKE_BINARY_DIR}/test-artefacts/screenshots")
endif()

# The window on a desktop with a window manager and Xlib's fatal X error
# handler, as in a GTK host: scaled displays, and a page that dies mid-gesture.
if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "" AND TARGET plinket_plugin_tests)
    plinket_add_window_program (plinket_desktop_tests
        tests/drag/PluginTestMain.cpp
        tests/drag/ScreenWindows.h
        tests/drag/ScreenWindows.cpp
        tests/drag/ScaleTests.cpp
        tests/drag/ScaledTextTests.cpp
        tests/support/ProcessTree.h
        tests/support/ProcessTree.cpp
        tests/drag/PageEndTests.cpp)

    # A screen for the window at twice its largest size, with room to drag its corner.
    set_target_properties (plinket_desktop_tests PROPERTIES
        CROSSCOMPILING_EMULATOR "env;PLINKET_SCREEN=2560x1600x24;${PLINKET_ON_DISPLAY}")
    gtest_discover_tests (plinket_desktop_tests DISCOVERY_MODE PRE_TEST
        PROPERTIES TIMEOUT 180 LABELS "gui"
                   ENVIRONMENT "PLINKET_SCREENSHOTS=${CMAKE_BINARY_DIR}/test-artefacts/screenshots")
endif()

# Figures of the open window (make bench): the launcher in bench/ gives the
# program a virtual display of its own.
if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "" AND TARGET plinket_plugin_tests)
    plinket_add_window_program (plinket_editor_figures bench/EditorFigures.cpp)

    file (GENERATE OUTPUT "${CMAKE_BINARY_DIR}/bench/plinket_editor_figures"
        CONTENT "#!/bin/sh\nexec \"${PLINKET_ON_DISPLAY}\" \"$<TARGET_FILE:plinket_editor_figures>\"\n"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
