# Native tests, registered with CTest. The engine tests also run in the
# ASan + UBSan build; the normal build adds the command-line renderer's tests.

if (PLINKET_SANITIZER STREQUAL "" OR PLINKET_SANITIZER STREQUAL "address")
    add_executable (plinket_engine_tests
        tests/engine/SequenceTests.cpp
        tests/engine/RenderTests.cpp
        tests/engine/MeasureTests.cpp)

    target_link_libraries (plinket_engine_tests PRIVATE
        plinket_engine
        plinket_console_modules
        GTest::gtest_main)

    gtest_discover_tests (plinket_engine_tests DISCOVERY_TIMEOUT 60)
endif()
