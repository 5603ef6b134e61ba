# Benchmarks (Google Benchmark), built into build/bench/ where `make bench` runs them.

if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "")
    find_package (benchmark REQUIRED)

    add_executable (plinket_engine_bench bench/EngineBench.cpp)
    target_link_libraries (plinket_engine_bench PRIVATE plinket_engine plinket_console_modules benchmark::benchmark)
    set_target_properties (plinket_engine_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endif()

if (PLINKET_TESTS AND PLINKET_SANITIZER STREQUAL "")
    add_executable (plinket_processor_bench bench/ProcessorBench.cpp)
    target_link_libraries (plinket_processor_bench PRIVATE ${PLINKET_PROCESSOR_TARGET} benchmark::benchmark)

    add_executable (plinket_host_bench bench/HostBench.cpp)
    target_link_libraries (plinket_host_bench PRIVATE plinket_vst3_host benchmark::benchmark)
    target_compile_definitions (plinket_host_bench PRIVATE PLINKET_VST3_BINARY="$<TARGET_FILE:Plinket_VST3>")
    add_dependencies (plinket_host_bench Plinket_VST3)

    set_target_properties (plinket_processor_bench plinket_host_bench PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endif()
