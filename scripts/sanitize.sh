#!/usr/bin/env bash
# Builds the engine, read and scan layers, the command line and their suites with
# AddressSanitizer and UndefinedBehaviorSanitizer (TESSARINE_SANITIZE) into SANITIZE_BUILD_DIR
# (default: build-sanitize) and runs those suites: a memory error, a leak or undefined behaviour
# fails the test it happens in, in the suite's process or in a tessarine-cli it runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SANITIZE_BUILD_DIR:-$root/build-sanitize}
suites=(engine_tests differential_tests read_tests office_read_tests pdf_read_tests binary_read_tests
  pdf_writer_tests scan_tests folder_tests cli_tests folder_cli_tests)
bash "$root/scripts/install-deps.sh"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
options=()
[ "${CI:-}" = true ] && options+=(-DTESSARINE_WERROR=ON)
# -O1 and line tables only: the instrumented build costs less than half of -O2 -g, and the
# reports still name each frame's file and line.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    -DTESSARINE_SANITIZE=ON -DTESSARINE_BUILD_BENCH=OFF "${options[@]}"
fi
cmake --build "$build" -j "$(nproc)" --target "${suites[@]}"
# Errors end the process with a report; leaks are reported at exit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0}
labels=$(IFS='|'; echo "^(${suites[*]})\$")
cd "$build"
ctest --output-on-failure -j "$(nproc)" -L "$labels"
