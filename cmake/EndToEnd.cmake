# The plug-in end to end: the real processor and editor with the real page in
# the web view, on a virtual X display, driven with xdotool (tests/drag).
# Screenshots of every step land in the build tree's test-artefacts folder.

if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "" AND TARGET Plinket AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/editor/Editor.h")
    add_executable (plinket_plugin_tests
        tests/drag/PluginTestMain.cpp
        tests/drag/PluginSession.h
        tests/drag/PluginSession.cpp
        tests/drag/DragOutTests.cpp
        tests/drag/EndToEndTests.cpp)
    target_include_directories (plinket_plugin_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries (plinket_plugin_tests PRIVATE Plinket plinket_desktop_driver)
    add_dependencies (plinket_plugin_tests plinket_drop_target)
    plinket_bundle_webview_helper (plinket_plugin_tests)

    set_target_properties (plinket_plugin_tests PROPERTIES CROSSCOMPILING_EMULATOR "${PLINKET_ON_DISPLAY}")
    gtest_discover_tests (plinket_plugin_tests DISCOVERY_MODE PRE_TEST
        PROPERTIES TIMEOUT 180 LABELS "gui"
                   ENVIRONMENT "PLINKET_SCREENSHOTS=${CMAKE_BINARY_DIR}/test-artefacts/screenshots")
endif()

# The window on a desktop with a window manager and Xlib's fatal X error
# handler, as in a GTK host: scaled displays, and a page that dies mid-gesture.
if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "" AND TARGET plinket_plugin_tests)
    add_executable (plinket_desktop_tests
        tests/drag/PluginTestMain.cpp
        tests/drag/PluginSession.h
        tests/drag/PluginSession.cpp
        tests/drag/ScreenWindows.h
        tests/drag/ScreenWindows.cpp
        tests/drag/ScaleTests.cpp
        tests/drag/ScaledTextTests.cpp
        tests/support/ProcessTree.h
        tests/support/ProcessTree.cpp
        tests/drag/PageEndTests.cpp)
    target_include_directories (plinket_desktop_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries (plinket_desktop_tests PRIVATE Plinket plinket_desktop_driver)
    add_dependencies (plinket_desktop_tests plinket_drop_target)
    plinket_bundle_webview_helper (plinket_desktop_tests)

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
    add_executable (plinket_editor_figures
        bench/EditorFigures.cpp
        tests/drag/PluginSession.h
        tests/drag/PluginSession.cpp)
    target_include_directories (plinket_editor_figures PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries (plinket_editor_figures PRIVATE Plinket plinket_desktop_driver)
    add_dependencies (plinket_editor_figures plinket_drop_target)
    plinket_bundle_webview_helper (plinket_editor_figures)

    file (GENERATE OUTPUT "${CMAKE_BINARY_DIR}/bench/plinket_editor_figures"
        CONTENT "#!/bin/sh\nexec \"${PLINKET_ON_DISPLAY}\" \"$<TARGET_FILE:plinket_editor_figures>\"\n"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
