#!/usr/bin/env bash
# The window benchmarks: start-up to a shown window, Scan File through the real window against
# tessarine-cli on the same corpus (and the longest stall of the event loop meanwhile), and
# filling a result box with 100 000 distinct addresses. Offscreen; uses the synthetic corpus
# that bench/run.sh makes (run that first, or give a file).
#
#   bench/window-bench.sh [BUILD_DIR] [CORPUS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build-bench}
corpus=${2:-bench/out/synthetic.txt}
runs=${BENCH_RUNS:-5}

bash scripts/install-deps.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARINE_BUILD_TESTS=OFF >&2
fi
cmake --build "$build" -j 2 --target window-bench tessarine-cli tessarine_data >&2
bin=$build/bin
export QT_QPA_PLATFORM=offscreen

echo "== start-up to a shown window (hyperfine, $runs runs)"
hyperfine --warmup 2 --runs "$((runs * 4))" --style basic "$bin/window-bench startup"

if [ -f "$corpus" ]; then
  size_mb=$(awk -v s="$(stat -c %s "$corpus")" 'BEGIN { printf "%.1f", s / 1e6 }')
  echo "== Scan File on $corpus ($size_mb MB): window vs tessarine-cli"
  hyperfine --warmup 1 --runs "$runs" --style basic \
    "$bin/tessarine-cli file $corpus -o /dev/null" \
    "$bin/window-bench scan $corpus"
  echo "== one window scan, with the longest stall of the event loop"
  "$bin/window-bench" scan "$corpus"
else
  echo "== no corpus at $corpus: run bench/run.sh first for the Scan File figures"
fi

echo "== filling a result box with 100 000 distinct addresses"
"$bin/window-bench" fill 100000
