# The sequence engine: a static library of free functions over plain records.
# It carries no JUCE module objects of its own: it compiles against the module
# headers and definitions, and each final target (plug-in, tools, tests) links
# the JUCE modules exactly once. Whatever calls loadSourceFile or writeWav links
# juce_audio_formats and plinket_codecs.

add_library (plinket_engine STATIC
    engine/Plinket.h
    engine/Sequence.cpp
    engine/Render.cpp
    engine/Measure.cpp
    engine/AudioFileHeader.h
    engine/AudioFileHeader.cpp
    engine/RegularFile.h
    engine/RegularFile.cpp
    engine/SourceFile.h
    engine/SourceFile.cpp
    engine/WavFile.h
    engine/WavFile.cpp)

target_include_directories (plinket_engine PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
target_include_directories (plinket_engine SYSTEM PUBLIC
    $<TARGET_PROPERTY:juce::juce_audio_formats,INTERFACE_INCLUDE_DIRECTORIES>)

target_compile_definitions (plinket_engine PUBLIC
    $<TARGET_PROPERTY:juce::juce_audio_formats,INTERFACE_COMPILE_DEFINITIONS>
    $<TARGET_PROPERTY:juce::juce_audio_basics,INTERFACE_COMPILE_DEFINITIONS>
    $<TARGET_PROPERTY:juce::juce_core,INTERFACE_COMPILE_DEFINITIONS>
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)

# The gains and envelopes are specified step by step in 32-bit float: no fused
# multiply-adds, so every build gives the same bits.
target_compile_options (plinket_engine PRIVATE -ffp-contract=off)

# The JUCE modules a console program needs (core, audio buffers, audio file
# formats), compiled once and shared by the command-line tools and the engine
# tests (and built only when one of them is). Never link this into a target
# that links JUCE modules itself.
add_library (plinket_console_modules STATIC EXCLUDE_FROM_ALL)

target_link_libraries (plinket_console_modules
    PRIVATE
        juce::juce_core
        juce::juce_audio_basics
        juce::juce_audio_formats
    PUBLIC
        plinket_codecs)

target_compile_definitions (plinket_console_modules PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0)

# Third-party sources: their warnings are not ours to fix.
target_compile_options (plinket_console_modules PRIVATE -w)

# JUCE's FLAC reader shifts negative samples left: defined since C++20 and done
# the obvious way by every compiler, but flagged by UBSan in a C++17 build.
if (PLINKET_SANITIZER STREQUAL "address")
    target_compile_options (plinket_console_modules PRIVATE -fno-sanitize=shift-base)
endif()

target_include_directories (plinket_console_modules SYSTEM INTERFACE
    $<TARGET_PROPERTY:plinket_console_modules,INCLUDE_DIRECTORIES>)
target_compile_definitions (plinket_console_modules INTERFACE
    $<TARGET_PROPERTY:plinket_console_modules,COMPILE_DEFINITIONS>)
