# The plug-in's window in a host of our own on the VST3 interfaces that JUCE
# ships: the built .vst3 opened and closed in every order a DAW may use, with
# a fatal X error handler and the host's run loop on the host's GUI thread.

if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "" AND TARGET Plinket_VST3)
    set (plinket_vst3_sdk "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")

    find_package (X11 REQUIRED)

    add_executable (plinket_host_window_tests
        tests/host/TestHost.h
        tests/host/TestHost.cpp
        tests/host/HostWindowTests.cpp
        tests/support/ProcessTree.h
        tests/support/ProcessTree.cpp
        tests/support/ScreenColours.h
        tests/support/ScreenColours.cpp
        tests/support/XErrorHandler.h
        tests/support/XErrorHandler.cpp
        "${plinket_vst3_sdk}/pluginterfaces/base/funknown.cpp"
        "${plinket_vst3_sdk}/pluginterfaces/base/coreiids.cpp")
    target_include_directories (plinket_host_window_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_include_directories (plinket_host_window_tests SYSTEM PRIVATE "${plinket_vst3_sdk}")
    target_link_libraries (plinket_host_window_tests PRIVATE X11::X11 GTest::gtest ${CMAKE_DL_LIBS})
    target_compile_definitions (plinket_host_window_tests PRIVATE
        PLINKET_VST3_BINARY="$<TARGET_FILE:Plinket_VST3>")
    set_source_files_properties (
        "${plinket_vst3_sdk}/pluginterfaces/base/funknown.cpp"
        "${plinket_vst3_sdk}/pluginterfaces/base/coreiids.cpp"
        PROPERTIES COMPILE_OPTIONS "-w")

    # The host's own XSetErrorHandler must be the one the plug-in's code binds to.
    set_target_properties (plinket_host_window_tests PROPERTIES ENABLE_EXPORTS ON)
    add_dependencies (plinket_host_window_tests Plinket_VST3)

    set_target_properties (plinket_host_window_tests PROPERTIES CROSSCOMPILING_EMULATOR "${PLINKET_ON_DISPLAY}")
    gtest_discover_tests (plinket_host_window_tests DISCOVERY_MODE PRE_TEST
        PROPERTIES TIMEOUT 600 LABELS "gui")
endif()

# Saved states from others handed to the built .vst3 through JUCE's VST3
# hosting, each restore in a child process.
if (PLINKET_TESTS AND TARGET plinket_vst3_host)
    add_executable (plinket_vst3_state_tests tests/host/Vst3StateTests.cpp)
    target_link_libraries (plinket_vst3_state_tests PRIVATE plinket_vst3_host GTest::gtest)
    target_compile_definitions (plinket_vst3_state_tests PRIVATE
        PLINKET_VST3_BINARY="$<TARGET_FILE:Plinket_VST3>")
    add_dependencies (plinket_vst3_state_tests Plinket_VST3)
    gtest_discover_tests (plinket_vst3_state_tests DISCOVERY_MODE PRE_TEST
        PROPERTIES TIMEOUT 300)
endif()
