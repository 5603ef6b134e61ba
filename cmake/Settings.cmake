# Build-wide settings: compiler cache, sanitizers, system codecs, test helpers.

find_program (CCACHE_PROGRAM ccache)
if (CCACHE_PROGRAM)
    set (CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set (CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

if (PLINKET_SANITIZER STREQUAL "address")
    # JUCE's WAV reader turns every bit of a file's channel mask into an
    # AudioChannelSet::ChannelType, including bits no enumerator names; a
    # crafted file in a saved state makes the enum check fire inside JUCE.
    add_compile_options (-fsanitize=address,undefined -fno-sanitize=enum -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options (-fsanitize=address,undefined)
elseif (PLINKET_SANITIZER STREQUAL "realtime")
    add_compile_options (-fsanitize=realtime)
    add_link_options (-fsanitize=realtime)
elseif (NOT PLINKET_SANITIZER STREQUAL "")
    message (FATAL_ERROR "Unknown PLINKET_SANITIZER '${PLINKET_SANITIZER}'")
endif()

# Debian's JUCE never builds its bundled codecs: whatever links
# juce_audio_formats links the system ones through this target.
pkg_check_modules (PLINKET_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
add_library (plinket_codecs INTERFACE)
target_link_libraries (plinket_codecs INTERFACE PkgConfig::PLINKET_CODECS)

# Runs a program on a virtual X display of its own with a window manager:
# every test that opens a window goes through it.
set (PLINKET_ON_DISPLAY "${CMAKE_CURRENT_SOURCE_DIR}/tests/support/on-display.sh")

# Where every test suite writes its JUnit report (see tools/run-tests.sh).
set (PLINKET_TEST_RESULTS "${CMAKE_BINARY_DIR}/test-results")

# The tests and benchmarks, with what they need (GoogleTest, Google Benchmark,
# lilv, X11): `make build` and `make run` leave them out; a checking build is
# nothing else.
option (PLINKET_TESTS "Build the tests and benchmarks" ON)
if (NOT PLINKET_SANITIZER STREQUAL "")
    set (PLINKET_TESTS ON CACHE BOOL "Build the tests and benchmarks" FORCE)
endif()

include (CTest)
if (PLINKET_TESTS)
    find_package (GTest REQUIRED)
    include (GoogleTest)
endif()
# Test lists are read when the tests run, never at build time: a build needs
# no display, window manager or helper process.
set (CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
