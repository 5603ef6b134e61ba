# The plug-in window: PlinketEditor and its bridge to the page, compiled into
# the plug-in's shared code together with the page archive and the web view.
#
#   plinket_editor_tests  the editor's logic on a real processor, no web view
#   plinket_editor_e2e    the Standalone's window with the real page under Xvfb
#   plinket_editor_fuzz   (address build) arbitrary commands between ticks

set (PLINKET_EDITOR_SOURCES
    editor/Editor.h
    editor/Editor.cpp
    editor/EditorCommands.cpp
    editor/EditorDrag.cpp
    editor/EditorExport.cpp
    editor/EditorLoad.cpp
    editor/EditorPreview.cpp
    editor/EditorState.cpp
    editor/EditorTick.cpp)
list (TRANSFORM PLINKET_EDITOR_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")

if (PLINKET_SANITIZER STREQUAL "" AND TARGET Plinket)
    target_sources (Plinket PRIVATE ${PLINKET_EDITOR_SOURCES})
    target_link_libraries (Plinket PRIVATE PlinketWebData plinket_webview)

    foreach (format IN ITEMS VST3 Standalone)
        if (TARGET Plinket_${format})
            plinket_bundle_webview_helper (Plinket_${format})
        endif()
    endforeach()

    add_executable (plinket_editor_tests
        tests/editor/EditorTestMain.cpp
        tests/editor/EditorHarness.h
        tests/editor/EditorHarness.cpp
        tests/editor/CommandTest.cpp
        tests/editor/ExportTest.cpp
        tests/editor/LoadTest.cpp
        tests/editor/PreviewTest.cpp
        tests/editor/RenderTest.cpp
        tests/editor/StateTest.cpp
        tests/editor/WindowTest.cpp)
    target_include_directories (plinket_editor_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries (plinket_editor_tests PRIVATE Plinket PlinketWebData plinket_webview GTest::gtest)
    gtest_discover_tests (plinket_editor_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endif()

if (PLINKET_SANITIZER STREQUAL "address" AND TARGET plinket_processor)
    add_executable (plinket_editor_fuzz
        tests/editor/CommandFuzzer.cpp
        ${PLINKET_EDITOR_SOURCES})
    target_include_directories (plinket_editor_fuzz PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries (plinket_editor_fuzz PRIVATE plinket_processor plinket_webview PlinketWebData)
    target_compile_options (plinket_editor_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options (plinket_editor_fuzz PRIVATE -fsanitize=fuzzer)

    # New inputs go to a corpus in the build tree; the seeds stay untouched.
    set (fuzz_dir "${CMAKE_CURRENT_BINARY_DIR}/editor-fuzz")
    add_test (NAME plinket_editor_fuzz
        COMMAND sh -c "mkdir -p \"$1/corpus\" \"$1/home\" && cd \"$1\" && HOME=\"$1/home\" exec \"$2\" -max_total_time=60 -rss_limit_mb=4096 -dict=\"$3/commands.dict\" corpus \"$3/fuzz-seeds\""
                fuzz "${fuzz_dir}" $<TARGET_FILE:plinket_editor_fuzz> "${CMAKE_CURRENT_SOURCE_DIR}/tests/editor")
    set_tests_properties (plinket_editor_fuzz PROPERTIES TIMEOUT 300)
endif()
