#!/usr/bin/env bash
# The URL scan benchmark: lists of 100 and 1 000 URLs served from loopback; pages per second of
# `tessarine-cli urls` and of the window's Scan URLs (offscreen), and the peak memory of each for
# both lists, which must not grow with the list. The program always connects to port 80, so the
# page server listens there on a loopback address of its own: run as root.
#
#   bench/urls-bench.sh [BUILD_DIR]      (default: build-urls-bench; BENCH_RUNS=5 runs each)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-urls-bench}
runs=${BENCH_RUNS:-5}

bash "$root/scripts/install-deps.sh"
cmake -S "$root/bench/urls" -B "$build" -G Ninja >&2
cmake --build "$build" -j 2 >&2
bin=$build/bin
data=$root/data

work=$(mktemp -d)
coproc SERVER { exec "$bin/urls-bench-server"; }
server_pid=$SERVER_PID
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
read -r address <&"${SERVER[0]}"

# Nothing of the machine's own: no proxy, a settings folder of the run's own.
unset http_proxy https_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR"

for n in 100 1000; do
  for ((i = 1; i <= n; i++)); do echo "http://$address/page/$i"; done >"$work/urls-$n.txt"
  found=$("$bin/tessarine-cli" --data-dir "$data" urls "$work/urls-$n.txt" | wc -l)
  [ "$found" -eq $((3 * n + 1)) ] || { echo "urls-bench: $found addresses, expected $((3 * n + 1))" >&2; exit 1; }
done

echo "== $(nproc) CPUs; pages served from $address:80"
echo "== 1 000 URLs, whole process (hyperfine, $runs runs)"
hyperfine --warmup 1 --runs "$runs" --style basic --export-csv "$work/times.csv" \
  -n cli "$bin/tessarine-cli --data-dir $data urls $work/urls-1000.txt" \
  -n window "$bin/urls-bench-window $data $work/urls-1000.txt"
awk -F, 'NR > 1 { printf "%-7s %6.0f pages/s (mean %.3f s)\n", $1, 1000 / $2, $2 }' "$work/times.csv"

echo "== the window's scan alone (after start-up), 1 000 URLs"
for ((r = 0; r < 3; r++)); do
  "$bin/urls-bench-window" "$data" "$work/urls-1000.txt" |
    awk '{ printf "%s; %.0f pages/s\n", $0, 1000 / $4 }'
done

peak() {  # maximum resident set size in KiB, as /usr/bin/time -v reports it
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt"
}
echo "== peak memory (maximum resident set size, /usr/bin/time -v)"
for n in 100 1000; do
  cli=$(peak "$bin/tessarine-cli" --data-dir "$data" urls "$work/urls-$n.txt")
  win=$(peak "$bin/urls-bench-window" "$data" "$work/urls-$n.txt")
  printf '%5d URLs: cli %6d KiB, window %6d KiB\n' "$n" "$cli" "$win"
done
