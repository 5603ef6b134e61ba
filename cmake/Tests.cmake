# Native tests, registered with CTest. The engine tests also run in the
# ASan + UBSan build; the normal build adds the command-line renderer's tests.

if (PLINKET_TESTS AND (PLINKET_SANITIZER STREQUAL "" OR PLINKET_SANITIZER STREQUAL "address"))
    add_executable (plinket_engine_tests
        tests/engine/SequenceTests.cpp
        tests/engine/RenderTests.cpp
        tests/engine/MeasureTests.cpp
        tests/engine/SourceFileTests.cpp)

    target_link_libraries (plinket_engine_tests PRIVATE
        plinket_engine
        plinket_console_modules
        GTest::gtest_main)

    gtest_discover_tests (plinket_engine_tests DISCOVERY_TIMEOUT 60)
endif()

if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "")
    add_executable (plinket_render_tests tests/tools/RenderToolTests.cpp)
    target_link_libraries (plinket_render_tests PRIVATE plinket_console_modules GTest::gtest_main)
    target_include_directories (plinket_render_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_compile_definitions (plinket_render_tests PRIVATE PLINKET_RENDER_PATH="$<TARGET_FILE:plinket-render>")
    add_dependencies (plinket_render_tests plinket-render)
    gtest_discover_tests (plinket_render_tests DISCOVERY_TIMEOUT 60)
endif()

# The test display itself: many at once, beside servers on fixed numbers.
if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "")
    add_test (NAME plinket_on_display COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/tests/support/on-display-test.sh")
    set_tests_properties (plinket_on_display PROPERTIES TIMEOUT 600 PROCESSORS 2)
endif()

if (PLINKET_SANITIZER STREQUAL "address")
    # libFuzzer over loading audio files, seeded with valid files of every
    # format and hostile headers that the fuzzer writes itself
    # (PLINKET_FUZZ_SEEDS). The loader's own sources are compiled into the
    # fuzzer so that its coverage steers the search.
    add_executable (plinket_file_fuzzer
        tests/engine/AudioFileFuzzer.cpp
        engine/AudioFileHeader.cpp
        engine/RegularFile.cpp
        engine/SourceFile.cpp)
    target_include_directories (plinket_file_fuzzer PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries (plinket_file_fuzzer PRIVATE plinket_engine plinket_console_modules)
    target_compile_options (plinket_file_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options (plinket_file_fuzzer PRIVATE -fsanitize=fuzzer)

    set (file_corpus "${CMAKE_BINARY_DIR}/fuzz/file-corpus")
    add_test (NAME plinket_file_fuzz
        COMMAND ${CMAKE_COMMAND} -E env "PLINKET_FUZZ_SEEDS=${file_corpus}"
                $<TARGET_FILE:plinket_file_fuzzer> -seed=1 -max_total_time=60 -timeout=20 -rss_limit_mb=4096
                -dict=${CMAKE_CURRENT_SOURCE_DIR}/tests/engine/audio-file.dict -print_final_stats=1 "${file_corpus}")
    set_tests_properties (plinket_file_fuzz PROPERTIES TIMEOUT 300)
endif()
