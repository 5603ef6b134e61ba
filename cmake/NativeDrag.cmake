# The drag-out (drag/): the drag surfaces that the editor lays over the page's
# drag zones. The sources are compiled into whatever links plinket_native_drag
# (the plug-in's shared code, the drag tests), with that target's JUCE settings.
# They use the X11 helpers in x11/, which plinket_webview carries (every target
# with an editor links it).

pkg_check_modules (PLINKET_XCB REQUIRED IMPORTED_TARGET xcb)

add_library (plinket_native_drag INTERFACE)
target_sources (plinket_native_drag INTERFACE
    "${CMAKE_CURRENT_SOURCE_DIR}/drag/NativeDrag.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/drag/NativeDrag.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/drag/XdndSource.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/drag/XdndSource.cpp")
target_include_directories (plinket_native_drag INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}")
target_link_libraries (plinket_native_drag INTERFACE PkgConfig::PLINKET_XCB)

# The address build runs these too: a surface's callback that runs after
# the surface is gone shows only there.
if (PLINKET_TESTS AND (PLINKET_SANITIZER STREQUAL "" OR PLINKET_SANITIZER STREQUAL "address"))
    pkg_check_modules (PLINKET_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
    find_package (X11 REQUIRED)

    # The other end of a drag (and a stand-in for the web view's window).
    add_executable (plinket_drop_target tests/drag/DropTarget.cpp)
    target_link_libraries (plinket_drop_target PRIVATE PkgConfig::PLINKET_GTK)

    # Pointer, drop-target and screenshot helpers for tests on the X display.
    add_library (plinket_desktop_driver INTERFACE)
    target_sources (plinket_desktop_driver INTERFACE
        "${CMAKE_CURRENT_SOURCE_DIR}/tests/drag/Desktop.h"
        "${CMAKE_CURRENT_SOURCE_DIR}/tests/drag/Desktop.cpp")
    target_compile_definitions (plinket_desktop_driver INTERFACE
        PLINKET_DROP_TOOL="$<TARGET_FILE:plinket_drop_target>")
    target_link_libraries (plinket_desktop_driver INTERFACE X11::X11 GTest::gtest)

    juce_add_console_app (plinket_native_drag_tests PRODUCT_NAME "Plinket Native Drag Tests")
    # The stand-in web view is embedded the way the real one is.
    target_sources (plinket_native_drag_tests PRIVATE
        tests/drag/NativeDragTests.cpp
        tests/drag/SurfaceEndTests.cpp
        webview/XEmbedSocket.h
        webview/XEmbedSocket.cpp
        x11/OwnConnection.h
        x11/OwnConnection.cpp
        x11/ComponentWindow.h
        x11/ComponentWindow.cpp)
    target_compile_definitions (plinket_native_drag_tests PRIVATE
        JUCE_WEB_BROWSER=0 JUCE_USE_CURL=0)
    target_link_libraries (plinket_native_drag_tests PRIVATE
        plinket_native_drag plinket_desktop_driver
        juce::juce_gui_extra juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)

    add_dependencies (plinket_native_drag_tests plinket_drop_target)

    # Every test runs on a virtual display of its own.
    set_target_properties (plinket_native_drag_tests PROPERTIES CROSSCOMPILING_EMULATOR "${PLINKET_ON_DISPLAY}")
    gtest_discover_tests (plinket_native_drag_tests DISCOVERY_MODE PRE_TEST
        PROPERTIES TIMEOUT 120 LABELS "gui"
                   ENVIRONMENT "PLINKET_SCREENSHOTS=${CMAKE_BINARY_DIR}/test-artefacts/screenshots;ASAN_OPTIONS=detect_leaks=0")
endif()

# Whatever compiles the editor gets the surfaces; deferred to the end of the
# configuration so that the order of the includes does not matter.
function (plinket_link_native_drag)
    foreach (target IN ITEMS Plinket plinket_editor_fuzz)
        if (TARGET ${target})
            target_link_libraries (${target} PRIVATE plinket_native_drag)
        endif()
    endforeach()
endfunction()
cmake_language (DEFER CALL plinket_link_native_drag)
