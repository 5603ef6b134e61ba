# Tests of the plug-in processor.
#   normal build    unit tests (with the allocation guard), the console host test on
#                   the built VST3, the module check, and the host benchmark
#   realtime build  the same unit tests under RealtimeSanitizer
#   address build   the saved-state fuzzer with a bounded run

set (PLINKET_PROCESSOR_TEST_SOURCES
    tests/plugin/AllocationGuard.cpp
    tests/plugin/AllocationGuard.h
    tests/plugin/AuditionTests.cpp
    tests/plugin/CaptureTests.cpp
    tests/plugin/FakePlayHead.h
    tests/plugin/JuceTestMain.cpp
    tests/plugin/Lv2PositionTests.cpp
    tests/plugin/ParameterTests.cpp
    tests/plugin/ProcessorFixture.h
    tests/plugin/RealtimeTests.cpp
    tests/plugin/SourceHandoverTests.cpp
    tests/plugin/StateTests.cpp)

if (PLINKET_TESTS AND (PLINKET_SANITIZER STREQUAL "" OR PLINKET_SANITIZER STREQUAL "realtime"))
    add_executable (plinket_processor_tests ${PLINKET_PROCESSOR_TEST_SOURCES})
    target_link_libraries (plinket_processor_tests PRIVATE ${PLINKET_PROCESSOR_TARGET} GTest::gtest)

    # Under RealtimeSanitizer the sanitizer owns malloc and checks the audio path itself.
    if (PLINKET_SANITIZER STREQUAL "")
        target_compile_definitions (plinket_processor_tests PRIVATE PLINKET_COUNT_ALLOCATIONS=1)
    endif()

    gtest_discover_tests (plinket_processor_tests
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "RTSAN_OPTIONS=halt_on_error=1")
endif()

if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "")
    # JUCE's VST3 hosting, compiled once for the host test and the host benchmark.
    add_library (plinket_vst3_host STATIC)
    target_link_libraries (plinket_vst3_host
        PRIVATE
            juce::juce_audio_processors
        PUBLIC
            juce::juce_recommended_config_flags
            juce::pkgconfig_JUCE_IMG_LINUX_DEPS) # Debian links the system image codecs
    target_compile_definitions (plinket_vst3_host PUBLIC
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0)
    target_compile_options (plinket_vst3_host PRIVATE -w)
    target_include_directories (plinket_vst3_host INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_include_directories (plinket_vst3_host SYSTEM INTERFACE
        $<TARGET_PROPERTY:plinket_vst3_host,INCLUDE_DIRECTORIES>)
    target_compile_definitions (plinket_vst3_host INTERFACE
        $<TARGET_PROPERTY:plinket_vst3_host,COMPILE_DEFINITIONS>)

    add_executable (plinket_host_tests tests/plugin/HostTests.cpp tests/plugin/JuceTestMain.cpp)
    target_link_libraries (plinket_host_tests PRIVATE plinket_vst3_host GTest::gtest)
    target_compile_definitions (plinket_host_tests PRIVATE
        PLINKET_VST3_BINARY="$<TARGET_FILE:Plinket_VST3>")
    add_dependencies (plinket_host_tests Plinket_VST3)
    gtest_discover_tests (plinket_host_tests DISCOVERY_TIMEOUT 60)

    # The module as a host first meets it: dlopen, GetPluginFactory, class info.
    add_executable (plinket_module_tests tests/plugin/ModuleTests.cpp)
    target_include_directories (plinket_module_tests SYSTEM PRIVATE
        "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
    target_link_libraries (plinket_module_tests PRIVATE GTest::gtest_main ${CMAKE_DL_LIBS})
    target_compile_definitions (plinket_module_tests PRIVATE
        PLINKET_VST3_BINARY="$<TARGET_FILE:Plinket_VST3>")
    add_dependencies (plinket_module_tests Plinket_VST3)
    gtest_discover_tests (plinket_module_tests DISCOVERY_TIMEOUT 60)
endif()

if (PLINKET_SANITIZER STREQUAL "address")
    # libFuzzer over restoring a saved state.
    add_executable (plinket_state_fuzzer tests/plugin/StateFuzzer.cpp)
    target_link_libraries (plinket_state_fuzzer PRIVATE ${PLINKET_PROCESSOR_TARGET})
    plinket_add_fuzz_test (plinket_state_fuzz plinket_state_fuzzer "${CMAKE_CURRENT_SOURCE_DIR}/tests/plugin/state.dict")
endif()
