# The plug-in end to end: the real processor and editor with the real page in
# the web view, on a virtual X display, driven with xdotool (tests/drag).
# Screenshots of every step land in the build tree's test-artefacts folder.

if (PLINKET_SANITIZER STREQUAL "" AND TARGET Plinket AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/editor/Editor.h")
    add_executable (plinket_plugin_tests
        tests/drag/PluginTestMain.cpp
        tests/drag/PluginSession.h
        tests/drag/PluginSession.cpp
        tests/drag/DragOutTests.cpp
        tests/drag/EndToEndTests.cpp)
    target_include_directories (plinket_plugin_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_compile_definitions (plinket_plugin_tests PRIVATE JUCE_MODAL_LOOPS_PERMITTED=1)
    target_link_libraries (plinket_plugin_tests PRIVATE Plinket plinket_desktop_driver)
    add_dependencies (plinket_plugin_tests plinket_drop_target)
    plinket_bundle_webview_helper (plinket_plugin_tests)

    set_target_properties (plinket_plugin_tests PROPERTIES CROSSCOMPILING_EMULATOR "${PLINKET_ON_DISPLAY}")
    gtest_discover_tests (plinket_plugin_tests DISCOVERY_MODE PRE_TEST
        PROPERTIES TIMEOUT 180 LABELS "gui"
                   ENVIRONMENT "PLINKET_SCREENSHOTS=${CMAKE_BINARY_DIR}/test-artefacts/screenshots")
endif()
