#!/usr/bin/env bash
# Runs the named test suites and ends with one line "N passed, N failed".
#   main  the normal build: every CTest test (unit, host, web view, end to end)
#   asan  clang ASan + UBSan build: engine tests and bounded fuzzing runs
#   rt    clang RealtimeSanitizer build: processor tests
#   ui    the page: Vitest unit tests and browser tests
# Every suite writes JUnit reports into build/test-results; the closing line
# counts them all. A suite that fails to build counts as one failure.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
results="$root/build/test-results"
rm -rf "$results"
mkdir -p "$results"
export PLINKET_TEST_RESULTS="$results"

jobs="$(nproc)"
broken=()

step_failed() { broken+=("$1"); echo "!! $1 failed" >&2; }

configure_and_build() # dir, extra cmake args...
{
    local dir="$1"; shift
    cmake -S . -B "$dir" -G Ninja "$@" > /dev/null && DISPLAY=:-1 cmake --build "$dir" -j "$jobs"
}

# Tests that need a display start one of their own (tests/support/on-display.sh).
# The others must not find one: JUCE opens ":0" when DISPLAY is empty, and a
# display that another run starts and ends there would end them with an X I/O
# error. A name that never opens keeps them headless.
run_ctest() # dir, report name
{
    (cd "$1" && DISPLAY=:-1 ctest --output-on-failure --timeout 900 --output-junit "$results/ctest-$2.xml")
}

suite_main()
{
    configure_and_build build -DCMAKE_BUILD_TYPE=Release -DPLINKET_TESTS=ON || { step_failed "main build"; return; }
    run_ctest build main || step_failed "main tests"
}

suite_sanitized() # name, sanitizer
{
    configure_and_build "build-$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLINKET_SANITIZER="$2" \
        -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 || { step_failed "$1 build"; return; }
    run_ctest "build-$1" "$1" || step_failed "$1 tests"
}

suite_ui()
{
    [ -f ui/package.json ] || return 0
    (cd ui && npm run --silent test:ci) || step_failed "ui tests"
}

for suite in "$@"; do
    echo "== suite: $suite"
    case "$suite" in
        main) suite_main ;;
        asan) suite_sanitized asan address ;;
        rt)   suite_sanitized rt realtime ;;
        ui)   suite_ui ;;
        *)    echo "unknown suite $suite" >&2; exit 2 ;;
    esac
done

python3 tools/summarize-tests.py "$results" "${#broken[@]}"
status=$?
[ ${#broken[@]} -eq 0 ] || echo "Failed steps: ${broken[*]}" >&2
exit $status
