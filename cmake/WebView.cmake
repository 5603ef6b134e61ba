# The web view (webview/): a page in WebKitGTK embedded in a JUCE 7 component
# on Linux. It knows nothing of the plug-in.
#
# plinket_webview: the component that embeds the page (webview/PlinketWebView).
#   Like the engine library it carries no JUCE module objects of its own: it
#   compiles against the module headers, and each final target links
#   juce_gui_extra (and what that needs) exactly once.
# plinket-webview-helper: the GTK 3 + WebKitGTK 4.1 process that shows the
#   page. It must never share a process with JUCE's own Linux browser code
#   (webkit2gtk-4.0), so it has no JUCE in it at all.
# plinket_bundle_webview_helper (<target>): puts the helper beside <target>'s
#   binary after every build (for a VST3 target that is the bundle's
#   Contents/x86_64-linux folder), where the component looks for it.

pkg_check_modules (PLINKET_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0 x11)
pkg_check_modules (PLINKET_WEBVIEW_XCB REQUIRED IMPORTED_TARGET xcb)

# Checking builds hold only their own tests: build these only on demand there.
set (plinket_webview_exclude "")
if (NOT PLINKET_SANITIZER STREQUAL "")
    set (plinket_webview_exclude EXCLUDE_FROM_ALL)
endif()

# The frame format shared by both ends of the channel: plain C++, no JUCE.
add_library (plinket_webview_channel STATIC ${plinket_webview_exclude}
    webview/WebViewFrames.h
    webview/WebViewFrames.cpp)
target_include_directories (plinket_webview_channel PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")

# The bridge's script and JSON texts: JUCE core only.
add_library (plinket_webview_script STATIC ${plinket_webview_exclude}
    webview/WebViewScript.h
    webview/WebViewScript.cpp)
target_include_directories (plinket_webview_script PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
target_include_directories (plinket_webview_script SYSTEM PUBLIC
    $<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions (plinket_webview_script PUBLIC
    $<TARGET_PROPERTY:juce::juce_core,INTERFACE_COMPILE_DEFINITIONS>
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)

add_library (plinket_webview STATIC ${plinket_webview_exclude}
    webview/PlinketWebView.h
    webview/PlinketWebView.cpp
    webview/PageListener.h
    webview/PageResources.h
    webview/PageResources.cpp
    webview/HelperSession.h
    webview/HelperSession.cpp
    webview/SpareHandover.h
    webview/SpareHandover.cpp
    webview/WebViewSpare.h
    webview/WebViewSpare.cpp
    webview/WebViewProcess.h
    webview/WebViewProcess.cpp
    webview/XEmbedSocket.h
    webview/XEmbedSocket.cpp
    x11/OwnConnection.h
    x11/OwnConnection.cpp
    x11/ComponentWindow.h
    x11/ComponentWindow.cpp
    x11/HostToolkitSync.h
    x11/HostToolkitSync.cpp)

target_include_directories (plinket_webview PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
target_include_directories (plinket_webview SYSTEM PUBLIC
    $<TARGET_PROPERTY:juce::juce_gui_extra,INTERFACE_INCLUDE_DIRECTORIES>)

foreach (module IN ITEMS juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra)
    target_compile_definitions (plinket_webview PUBLIC
        $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()
target_compile_definitions (plinket_webview PUBLIC JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
target_link_libraries (plinket_webview PUBLIC plinket_webview_script plinket_webview_channel PkgConfig::PLINKET_WEBVIEW_XCB ${CMAKE_DL_LIBS})

add_executable (plinket-webview-helper ${plinket_webview_exclude}
    webview/PlinketWebViewHelper.cpp)
target_link_libraries (plinket-webview-helper PRIVATE plinket_webview_channel PkgConfig::PLINKET_WEBKIT)

function (plinket_bundle_webview_helper target)
    set (helper_copy "$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:plinket-webview-helper>")

    # The target links again whenever the helper changes, so that every build
    # of it (a full one or of that target alone, as `make build` does) copies
    # the new helper.
    add_dependencies (${target} plinket-webview-helper)
    set_property (TARGET ${target} APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:plinket-webview-helper>")
    add_custom_command (TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:plinket-webview-helper>" "${helper_copy}"
        VERBATIM)
endfunction()

# The address build runs these too: a callback that runs after its object
# is gone shows only there.
if (PLINKET_TESTS AND (PLINKET_SANITIZER STREQUAL "" OR PLINKET_SANITIZER STREQUAL "address"))
    # Frame format and script texts: no display needed.
    add_executable (plinket_webview_unit_tests
        tests/webview/WebViewFramesTests.cpp
        tests/webview/WebViewScriptTests.cpp)
    target_link_libraries (plinket_webview_unit_tests PRIVATE
        plinket_webview_script
        plinket_webview_channel
        plinket_console_modules
        GTest::gtest_main)
    gtest_discover_tests (plinket_webview_unit_tests DISCOVERY_TIMEOUT 60)

    # The GUI modules for the web view's own test and benchmark programs,
    # compiled once for both.
    add_library (plinket_webview_gui_modules STATIC)
    target_link_libraries (plinket_webview_gui_modules PRIVATE juce::juce_gui_extra)
    target_compile_definitions (plinket_webview_gui_modules PUBLIC
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0)
    target_include_directories (plinket_webview_gui_modules SYSTEM INTERFACE
        $<TARGET_PROPERTY:plinket_webview_gui_modules,INCLUDE_DIRECTORIES>)
    target_compile_definitions (plinket_webview_gui_modules INTERFACE
        $<TARGET_PROPERTY:plinket_webview_gui_modules,COMPILE_DEFINITIONS>)
    # JUCE adds the image libraries only to targets it creates itself.
    target_link_libraries (plinket_webview_gui_modules PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

    # The real web view in a window under Xvfb, driven through the component.
    add_executable (plinket_webview_tests
        tests/webview/WebViewTestHarness.h
        tests/webview/WebViewTestHarness.cpp
        tests/webview/WebViewTests.cpp
        tests/webview/SparePageTests.cpp
        tests/webview/HelperEndTests.cpp
        tests/webview/PageMessageLimitTests.cpp
        tests/support/ProcessTree.h
        tests/support/ProcessTree.cpp)
    target_link_libraries (plinket_webview_tests PRIVATE
        plinket_webview
        plinket_webview_gui_modules
        GTest::gtest)
    plinket_bundle_webview_helper (plinket_webview_tests)
    set_target_properties (plinket_webview_tests PROPERTIES CROSSCOMPILING_EMULATOR "${PLINKET_ON_DISPLAY}")
    # The address build checks these for memory errors, not leaks: JUCE loads
    # the X libraries with dlopen, and what they keep till exit has no names
    # to suppress by.
    gtest_discover_tests (plinket_webview_tests DISCOVERY_TIMEOUT 120
        PROPERTIES TIMEOUT 300 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()

if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "")
    add_executable (plinket_webview_bench
        tests/webview/WebViewTestHarness.h
        tests/webview/WebViewTestHarness.cpp
        bench/WebViewBench.cpp)
    target_include_directories (plinket_webview_bench PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests/webview")
    target_link_libraries (plinket_webview_bench PRIVATE plinket_webview plinket_webview_gui_modules)
    target_compile_definitions (plinket_webview_bench PRIVATE PLINKET_ON_DISPLAY="${PLINKET_ON_DISPLAY}")
    set_target_properties (plinket_webview_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    plinket_bundle_webview_helper (plinket_webview_bench)
endif()
