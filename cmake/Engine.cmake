# The sequence engine: a static library of free functions over plain records.
# It carries no JUCE module objects of its own: it compiles against the module
# headers and definitions, and each final target (plug-in, tools, tests) links
# the JUCE modules exactly once.

add_library (plinket_engine STATIC
    engine/Plinket.h
    engine/Plinket.cpp)

target_include_directories (plinket_engine PUBLIC
    "${CMAKE_CURRENT_SOURCE_DIR}"
    $<TARGET_PROPERTY:juce::juce_audio_basics,INTERFACE_INCLUDE_DIRECTORIES>)

target_compile_definitions (plinket_engine PUBLIC
    $<TARGET_PROPERTY:juce::juce_audio_basics,INTERFACE_COMPILE_DEFINITIONS>
    $<TARGET_PROPERTY:juce::juce_core,INTERFACE_COMPILE_DEFINITIONS>
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
