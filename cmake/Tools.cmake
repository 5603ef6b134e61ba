# Command-line tools: plinket-render renders a lead-in from an audio file.

if (PLINKET_SANITIZER STREQUAL "")
    add_executable (plinket-render
        tools/PlinketRender.cpp
        tools/RenderOptions.cpp
        tools/RenderOptions.h
        tools/OutputFile.cpp
        tools/OutputFile.h)

    target_link_libraries (plinket-render PRIVATE plinket_engine plinket_console_modules)
endif()
