# Benchmarks (Google Benchmark), built into build/bench/ where `make bench` runs them.

if (PLINKET_SANITIZER STREQUAL "")
    find_package (benchmark REQUIRED)

    add_executable (plinket_engine_bench bench/EngineBench.cpp)
    target_link_libraries (plinket_engine_bench PRIVATE plinket_engine plinket_console_modules benchmark::benchmark)
    set_target_properties (plinket_engine_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endif()
