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
    # format and hostile headers. The loader's own sources are compiled into the
    # fuzzer so that its coverage steers the search.
    add_executable (plinket_file_fuzzer
        tests/engine/AudioFileFuzzer.cpp
        engine/AudioFileHeader.cpp
        engine/RegularFile.cpp
        engine/SourceFile.cpp)
    target_include_directories (plinket_file_fuzzer PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries (plinket_file_fuzzer PRIVATE plinket_engine plinket_console_modules)
    plinket_add_fuzz_test (plinket_file_fuzz plinket_file_fuzzer "${CMAKE_CURRENT_SOURCE_DIR}/tests/engine/audio-file.dict")
endif()
