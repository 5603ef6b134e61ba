# plinket_add_fuzz_test (NAME TARGET DICTIONARY): makes TARGET a libFuzzer
# program and runs it as test NAME for about a minute, seeded with the valid
# inputs it writes itself (PLINKET_FUZZ_SEEDS) into a corpus of its own in the
# build tree. The seed is fixed: runs from a fresh build try the same inputs in
# the same order. Explore further by running the fuzzer by hand with other
# seeds.
function (plinket_add_fuzz_test name target dictionary)
    target_compile_options (${target} PRIVATE -fsanitize=fuzzer)
    target_link_options (${target} PRIVATE -fsanitize=fuzzer)

    set (corpus "${CMAKE_BINARY_DIR}/fuzz/${name}-corpus")
    add_test (NAME ${name}
        COMMAND ${CMAKE_COMMAND} -E env "PLINKET_FUZZ_SEEDS=${corpus}"
                $<TARGET_FILE:${target}> -seed=1 -max_total_time=60 -timeout=20 -rss_limit_mb=4096
                -dict=${dictionary} -print_final_stats=1 "${corpus}")
    set_tests_properties (${name} PROPERTIES TIMEOUT 300)
endfunction()
