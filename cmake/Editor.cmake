# The plug-in window: PlinketEditor and its bridge to the page, compiled into
# the plug-in's shared code together with the page archive, the web view
# (webview/, cmake/WebView.cmake) and the drag-out (drag/, cmake/NativeDrag.cmake).
#
#   plinket_editor_tests  the editor's logic on a real processor, no web view
#   plinket_editor_e2e    the Standalone's window with the real page under Xvfb
#   plinket_editor_fuzz   (address build) arbitrary commands between ticks
#   plinket_editor_bench  tick cost and gesture-to-ready time (make bench)

set (PLINKET_EDITOR_SOURCES
    editor/Editor.h
    editor/Editor.cpp
    editor/EditorCommands.cpp
    editor/EditorDrag.cpp
    editor/EditorExport.cpp
    editor/FileReveal.h
    editor/FileReveal.cpp
    editor/EditorLoad.cpp
    editor/EditorPreview.cpp
    editor/EditorState.cpp
    editor/EditorTick.cpp)
list (TRANSFORM PLINKET_EDITOR_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")

if (PLINKET_SANITIZER STREQUAL "" AND TARGET Plinket)
    target_sources (Plinket PRIVATE ${PLINKET_EDITOR_SOURCES})
    target_link_libraries (Plinket PRIVATE PlinketWebData plinket_webview)

    foreach (format IN ITEMS VST3 LV2 Standalone)
        if (TARGET Plinket_${format})
            plinket_bundle_webview_helper (Plinket_${format})
        endif()
    endforeach()
endif()

if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "" AND TARGET Plinket)

    add_executable (plinket_editor_tests
        tests/editor/EditorTestMain.cpp
        tests/editor/EditorHarness.h
        tests/editor/EditorHarness.cpp
        tests/editor/CommandTest.cpp
        tests/editor/DragZoneTest.cpp
        tests/editor/ExportTest.cpp
        tests/editor/LoadTest.cpp
        tests/editor/PreviewTest.cpp
        tests/editor/RefusedReads.cpp
        tests/editor/RefusedReads.h
        tests/editor/RenderTest.cpp
        tests/editor/StateTest.cpp
        tests/editor/WindowTest.cpp)
    target_include_directories (plinket_editor_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries (plinket_editor_tests PRIVATE Plinket PlinketWebData plinket_webview GTest::gtest)
    gtest_discover_tests (plinket_editor_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

    add_executable (plinket_editor_e2e tests/editor/EditorEndToEnd.cpp)
    target_include_directories (plinket_editor_e2e PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries (plinket_editor_e2e PRIVATE Plinket PlinketWebData plinket_webview)
    plinket_bundle_webview_helper (plinket_editor_e2e)
    add_test (NAME plinket_editor_e2e
        COMMAND "${PLINKET_ON_DISPLAY}" $<TARGET_FILE:plinket_editor_e2e>)
    set_tests_properties (plinket_editor_e2e PROPERTIES TIMEOUT 240)

    add_executable (plinket_editor_bench bench/EditorBench.cpp)
    target_include_directories (plinket_editor_bench PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries (plinket_editor_bench PRIVATE Plinket PlinketWebData plinket_webview benchmark::benchmark)
    set_target_properties (plinket_editor_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")

    # The open window's idle CPU needs a display and the page: the end-to-end
    # program measures it under Xvfb.
    file (GENERATE OUTPUT "${CMAKE_BINARY_DIR}/bench/editor_idle_cpu"
        CONTENT "#!/bin/sh\nexec \"${PLINKET_ON_DISPLAY}\" \"$<TARGET_FILE:plinket_editor_e2e>\" --idle-cpu\n"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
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
    # A fixed seed: runs from a fresh build try the same inputs in the same order.
    set (fuzz_dir "${CMAKE_CURRENT_BINARY_DIR}/editor-fuzz")
    add_test (NAME plinket_editor_fuzz
        COMMAND sh -c "mkdir -p \"$1/corpus\" \"$1/home\" && cd \"$1\" && HOME=\"$1/home\" exec \"$2\" -seed=1 -max_total_time=60 -rss_limit_mb=4096 -dict=\"$3/commands.dict\" corpus \"$3/fuzz-seeds\""
                fuzz "${fuzz_dir}" $<TARGET_FILE:plinket_editor_fuzz> "${CMAKE_CURRENT_SOURCE_DIR}/tests/editor")
    # No display: JUCE falls back to ":0" when DISPLAY is empty, and a test
    # display that another run starts and ends there would end the fuzzer with
    # an X I/O error. A name that never opens keeps it headless.
    set_tests_properties (plinket_editor_fuzz PROPERTIES TIMEOUT 300 ENVIRONMENT "DISPLAY=:-1")
endif()
