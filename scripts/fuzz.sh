#!/usr/bin/env bash
# Builds the fuzz targets (TESSARINE_FUZZ: clang, libFuzzer, ASan, UBSan) into FUZZ_BUILD_DIR
# (default: build-fuzz) and fuzzes each for FUZZ_SECONDS (default 60) over its seed corpus,
# as many at once as there are cores. An input that crashes, leaks, hangs or runs out of memory
# fails its target's test and is kept in <build>/fuzz/artifacts/<target>/. docs/FUZZING.md says
# how to run one for longer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
bash "$root/scripts/install-deps.sh"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
options=()
[ "${CI:-}" = true ] && options+=(-DTESSARINE_WERROR=ON)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSARINE_FUZZ=ON -DTESSARINE_FUZZ_SECONDS="$seconds" "${options[@]}"
cmake --build "$build" -j "$(nproc)"
# The leaks that are no fault of ours, as in the sanitizer suites.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0}
cd "$build"
ctest --output-on-failure -j "$(nproc)" -L '^fuzz$'
