# The plug-in: the processor, its saved state and its identity, built as VST3,
# LV2 and Standalone by juce_add_plugin. The shared-code target is `Plinket`:
#   - the editor adds its sources with target_sources (Plinket PRIVATE ...);
#   - test binaries link ${PLINKET_PROCESSOR_TARGET} (Plinket here). It carries the
#     JUCE module objects once and hands on their include directories and
#     definitions, so a test compiles its own sources only.
# The sanitizer builds have no plug-in formats: there ${PLINKET_PROCESSOR_TARGET}
# is a plain static library with the same processor sources and no editor.

set (PLINKET_PROCESSOR_SOURCES
    plugin/FiniteParameter.h
    plugin/FiniteSamples.cpp
    plugin/FiniteSamples.h
    plugin/HeldPlayHead.h
    plugin/Processor.cpp
    plugin/Processor.h
    plugin/Realtime.h
    plugin/SavedState.cpp
    plugin/SavedState.h
    plugin/StateXml.cpp
    plugin/StateXml.h)

# The LV2 plug-in URI. Hosts store projects under it, so it never changes once
# released. JUCE would derive it from the (empty) company website; Debian's
# JUCE also falls back to the product name unless the macro is defined before
# the LV2 client compiles, hence the definition on the shared code as well.
set (PLINKET_LV2_URI "https://zolvrecords.com/plugins/plinket")

set (PLINKET_PROCESSOR_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_VST3_CAN_REPLACE_VST2=0)

# Hands the module headers and definitions, but not the module sources, to
# whatever links the processor.
function (plinket_export_processor_usage target)
    target_include_directories (${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
    target_include_directories (${target} SYSTEM INTERFACE
        $<TARGET_PROPERTY:juce::juce_audio_processors,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions (${target} PUBLIC ${PLINKET_PROCESSOR_DEFINITIONS})
    target_link_libraries (${target} PUBLIC plinket_engine plinket_codecs)
endfunction()

if (PLINKET_SANITIZER STREQUAL "")
    juce_add_plugin (Plinket
        PRODUCT_NAME "ZOLV Plinket"
        COMPANY_NAME "ZOLV Records"
        COMPANY_WEBSITE ""
        COMPANY_EMAIL ""
        BUNDLE_ID "com.zolvrecords.plinket"
        VERSION "${PROJECT_VERSION}"
        PLUGIN_MANUFACTURER_CODE Zolv
        PLUGIN_CODE ZPlk
        FORMATS VST3 LV2 Standalone
        LV2URI "${PLINKET_LV2_URI}"
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS TRUE
        VST3_CATEGORIES Fx
        COPY_PLUGIN_AFTER_BUILD FALSE)

    target_sources (Plinket PRIVATE ${PLINKET_PROCESSOR_SOURCES} plugin/Plugin.cpp)
    target_link_libraries (Plinket
        PRIVATE
            juce::juce_audio_utils
            juce::juce_audio_formats
            juce::juce_audio_processors
        PUBLIC
            juce::juce_recommended_config_flags
            juce::juce_recommended_warning_flags)
    plinket_export_processor_usage (Plinket)
    target_compile_definitions (Plinket PRIVATE JucePlugin_LV2URI="${PLINKET_LV2_URI}")

    # Runs after JUCE's own step that writes the bundle's Turtle.
    add_custom_command (TARGET Plinket_LV2 POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-DTTL=$<TARGET_FILE_DIR:Plinket_LV2>/dsp.ttl"
                -P "${CMAKE_CURRENT_SOURCE_DIR}/cmake/Lv2ScalePoints.cmake"
        VERBATIM)

    set (PLINKET_PROCESSOR_TARGET Plinket)
else()
    add_library (plinket_processor STATIC ${PLINKET_PROCESSOR_SOURCES} tests/plugin/NoEditor.cpp)
    target_link_libraries (plinket_processor
        PRIVATE
            juce::juce_audio_formats
            juce::juce_audio_processors
        PUBLIC
            juce::juce_recommended_config_flags
            juce::pkgconfig_JUCE_IMG_LINUX_DEPS) # Debian links the system image codecs
    target_compile_definitions (plinket_processor PUBLIC
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_STANDALONE_APPLICATION=0)
    # As juce_add_plugin does: consumers see which modules are compiled in.
    target_compile_definitions (plinket_processor INTERFACE
        $<TARGET_GENEX_EVAL:plinket_processor,$<TARGET_PROPERTY:plinket_processor,COMPILE_DEFINITIONS>>)
    plinket_export_processor_usage (plinket_processor)

    # JUCE 7.0.5's AudioPluginInstance declares a template constructor whose body
    # no AudioProcessor constructor matches; clang 22 rejects it on sight unless
    # template bodies are parsed only when used.
    if (CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options (plinket_processor PUBLIC -fdelayed-template-parsing)
    endif()

    # The fuzzers steer by the coverage of what they reach: the processor and
    # the JUCE code it carries (XML, base64, the audio readers), not only
    # their own sources.
    if (PLINKET_SANITIZER STREQUAL "address")
        target_compile_options (plinket_processor PRIVATE -fsanitize=fuzzer-no-link)
    endif()

    set (PLINKET_PROCESSOR_TARGET plinket_processor)
endif()

include (cmake/PluginTests.cmake)
