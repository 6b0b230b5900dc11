#!/usr/bin/env bash
# The window at millions of addresses: the Scan Folders page against `tessarine-cli folder` on two
# generated trees (2 M and 6 M distinct addresses), with the event loop's longest standstill, the
# peak memory of both, and the result box's commands on the full box. See bench/WINDOW-SCALE.md.
#
#   bench/window-scale-bench.sh
#
# Environment: BENCH_RUNS (timed runs per command, default 3), FOLDER_BENCH_BUILD (build folder,
# default build-folder-bench), SCALE_TREES (which trees, default "mail2m small 2m 6m"), SCALE_DISPLAY
# (an X display number for the runs of the real program as a user and with a screen reader
# listening; without it those runs are left out).
# Results: bench/out/scale/results.md, with hyperfine's exports and the drivers' output beside it.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${FOLDER_BENCH_BUILD:-build-folder-bench}
out=bench/out/scale
runs=${BENCH_RUNS:-3}
trees=${SCALE_TREES:-mail2m small 2m 6m}

say() { printf '== %s\n' "$*" >&2; }

for tool in hyperfine /usr/bin/time cmake ninja; do
  if ! command -v "$tool" > /dev/null; then
    bash scripts/install-deps.sh
    break
  fi
done
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S bench/folder -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
fi
cmake --build "$build" -j 2 --target tessarine tessarine-cli tessarine_data make-address-tree \
  window-scale-bench >&2
bin=$build/bin
mkdir -p "$out"

# name -> files and lines (distinct addresses) of the tree
declare -A shape=([2m]="20 2000000" [6m]="32 6000000")
generator_sum=$(sha256sum bench/folder/make_address_tree.cpp bench/SplitMix.h | sha256sum | cut -c1-64)

# Trees of mail headers, one line each, k counting the lines of the whole tree:
#   From: user<k>@host<k mod 997>.example.com to Someone <u<k mod 5000>@example.org>
# mail2m: 20 files of 100,000 lines (2,005,000 distinct addresses, 130 MB); small: 20,000 files
# of 50 lines (1,005,000 distinct addresses, 64 MB), where the walk and the files' hand-over
# weigh more than the addresses.
mail_lines='BEGIN {
  for (l = 0; l < lines; l++) {
    k = f * lines + l
    printf "From: user%d@host%d.example.com to Someone <u%d@example.org>\n", k, k % 997, k % 5000
  }
}'
declare -A mail_shape=([mail2m]="20 100000" [small]="20000 50")
make_tree() { # name dir
  if [ -z "${mail_shape[$1]:-}" ]; then
    # shellcheck disable=SC2086
    "$bin/make-address-tree" "$2" ${shape[$1]} >&2
    return
  fi
  local files lines f
  read -r files lines <<< "${mail_shape[$1]}"
  mkdir -p "$2"
  for ((f = 0; f < files; f++)); do
    awk -v f="$f" -v lines="$lines" "$mail_lines" > "$(printf '%s/mail%05d.txt' "$2" "$f")"
  done
}
tree_sum() { # name
  if [ -n "${mail_shape[$1]:-}" ]; then
    printf '%s %s' "$mail_lines" "${mail_shape[$1]}" | sha256sum | cut -c1-64
  else
    echo "$generator_sum"
  fi
}

config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
window_env="env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$config XDG_RUNTIME_DIR=$config"
peak_rss_mb() {
  /usr/bin/time -v "$@" 2>&1 > /dev/null | awk -F': ' '/Maximum resident/ { printf "%.1f", $2 / 1000 }'
}
csv_field() {
  awk -F, -v name="$2" -v field="$3" '
    NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
    $1 == name { print $col[field] }' "$1"
}
field() { sed -n "s/.*\\b$1=\\([0-9.]*\\).*/\\1/p" "$2" | head -1; }

# display command... : runs the command on a private X server with a D-Bus session and the
# accessibility bus, the accessibility bridge of Qt programs switched on (xvfb, dbus-x11,
# at-spi2-core and python3-pyatspi from Debian).
screen_reader_session() {
  local display=$1
  shift
  Xvfb ":$display" -screen 0 1280x1024x24 > /dev/null 2>&1 &
  local xvfb=$!
  sleep 1
  (
    export DISPLAY=":$display" QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    eval "$(dbus-launch --sh-syntax)"
    /usr/libexec/at-spi-bus-launcher --launch-immediately > /dev/null 2>&1 &
    local bus=$!
    sleep 1
    "$@"
    kill "$bus" "$DBUS_SESSION_BUS_PID" 2> /dev/null
  )
  kill "$xvfb" 2> /dev/null
}

rows=()
ops=()
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for name in $trees; do
  tree=$out/tree-$name
  if [ ! -d "$tree" ] || [ "$(cat "$out/tree-$name.stamp" 2> /dev/null)" != "$(tree_sum "$name")" ]; then
    say "tree $name: generating"
    rm -rf "$tree"
    make_tree "$name" "$tree"
    tree_sum "$name" > "$out/tree-$name.stamp"
  fi
  bytes=$(du -sb "$tree" | cut -f1)
  cat "$tree"/* > /dev/null

  say "tree $name: hyperfine, $runs runs each"
  rm -f "$out/$name.window.log"
  hyperfine --warmup 1 --runs "$runs" --style basic \
    --export-csv "$out/hyperfine-$name.csv" --export-json "$out/hyperfine-$name.json" \
    -n tessarine-cli "$bin/tessarine-cli folder '$tree' > '$out/$name.cli.txt'" \
    -n window "$window_env '$bin/window-scale-bench' '$tree' >> '$out/$name.window.log'" >&2
  cli_mean=$(csv_field "$out/hyperfine-$name.csv" tessarine-cli mean)
  window_mean=$(csv_field "$out/hyperfine-$name.csv" window mean)
  # Processor time (user + system), which a loaded machine disturbs less than the wall clock.
  cli_cpu=$(awk -v u="$(csv_field "$out/hyperfine-$name.csv" tessarine-cli user)" \
    -v s="$(csv_field "$out/hyperfine-$name.csv" tessarine-cli system)" 'BEGIN { print u + s }')
  window_cpu=$(awk -v u="$(csv_field "$out/hyperfine-$name.csv" window user)" \
    -v s="$(csv_field "$out/hyperfine-$name.csv" window system)" 'BEGIN { print u + s }')
  # The driver's own figures of the timed runs (the first line is the warm-up's).
  read -r scan stall p99 busy < <(awk '
    NR > 1 { for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
             s += v["scan_s"]; if (v["stall_max_ms"] + 0 > m) m = v["stall_max_ms"];
             if (v["stall_p99_ms"] + 0 > p) p = v["stall_p99_ms"];
             if (v["busy_max_ms"] + 0 > b) b = v["busy_max_ms"]; n++ }
    END { printf "%.3f %.1f %.1f %.1f\n", n ? s / n : 0, m, p, b }' "$out/$name.window.log")
  idle=$($window_env "$bin/window-scale-bench" --idle 3 2> /dev/null | sed -n 's/.*stall_max_ms=\([0-9.]*\).*/\1/p')

  say "tree $name: peak memory, box commands and the comparison of lines"
  cli_rss=$(peak_rss_mb "$bin/tessarine-cli" folder "$tree")
  /usr/bin/time -v $window_env "$bin/window-scale-bench" "$tree" --ops --out "$out/$name.window.txt" \
    > "$out/$name.ops.log" 2> "$out/$name.ops.time"
  window_rss=$(awk -F': ' '/Maximum resident/ { printf "%.1f", $2 / 1000 }' "$out/$name.ops.time")
  scan_rss=$(field peak_rss_mb "$out/$name.ops.log")
  found=$(wc -l < "$out/$name.cli.txt")
  text_mb=$(awk -v b="$(stat -c %s "$out/$name.cli.txt")" -v n="$found" 'BEGIN { printf "%.1f", (b + n) / 1e6 }')
  if tr -d '\r' < "$out/$name.window.txt" | cmp -s "$out/$name.cli.txt" -; then same=same; else same=DIFFERENT; fi

  a11y=-
  as_user=-
  if [ -n "${SCALE_DISPLAY:-}" ]; then
    # The real program as a user meets it: the click on Scan to the finish message, on a real X
    # server with the accessibility bus, runs taking turns with the command line's; then one run
    # photographing the busy bar for the standstill.
    say "tree $name: the program as a user on :$SCALE_DISPLAY, $runs runs"
    rm -f "$out/$name.user.log" "$out/$name.user-cli.log"
    screen_reader_session "$SCALE_DISPLAY" bash -c "
      for i in \$(seq $runs); do
        /usr/bin/time -f 'cli_s=%e user_s=%U sys_s=%S peak_rss_kb=%M' -a -o '$out/$name.user-cli.log' \
          '$bin/tessarine-cli' folder '$tree' > /dev/null
        env XDG_CONFIG_HOME=$config XDG_RUNTIME_DIR=$config QT_QPA_PLATFORM=xcb \
          /usr/bin/python3 bench/folder/window_as_user.py '$bin/tessarine' '$tree' >> '$out/$name.user.log'
      done
      env XDG_CONFIG_HOME=$config XDG_RUNTIME_DIR=$config QT_QPA_PLATFORM=xcb \
        /usr/bin/python3 bench/folder/window_as_user.py --capture '$bin/tessarine' '$tree' >> '$out/$name.user.log'" || true
    as_user=$(awk '
      FNR == 1 { file++ }
      { for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] } }
      file == 1 { c += v["cli_s"]; cu += v["user_s"] + v["sys_s"]; cn++ }
      file == 2 && !("stall_s" in v) { w += v["user_scan_s"]; wu += v["user_s"] + v["sys_s"]; ws += v["sys_s"]; wn++ }
      file == 2 && ("stall_s" in v) { st = v["stall_s"] }
      { delete v }
      END { if (cn && wn) printf "%.2f s / cli %.2f s = %.2fx; cpu %.2f (sys %.2f) / cli %.2f s; stall %s s", w / wn, c / cn, (w / wn) / (c / cn), wu / wn, ws / wn, cu / cn, st }' \
      "$out/$name.user-cli.log" "$out/$name.user.log")
    say "tree $name: with a screen reader listening on :$SCALE_DISPLAY"
    screen_reader_session "$SCALE_DISPLAY" bash -c "
      /usr/bin/python3 bench/folder/atspi_listener.py > '$out/$name.listener.log' 2>&1 & l=\$!
      for i in \$(seq 50); do grep -q ready '$out/$name.listener.log' && break; sleep 0.2; done
      env XDG_CONFIG_HOME=$config XDG_RUNTIME_DIR=$config QT_QPA_PLATFORM=xcb \
        '$bin/window-scale-bench' '$tree' --ops > '$out/$name.a11y.log' 2>&1
      kill \$l; wait \$l" || true
    a11y="$(field stall_max_ms "$out/$name.a11y.log") / busy $(field busy_max_ms "$out/$name.a11y.log") ms (scan $(field scan_s "$out/$name.a11y.log") s; $(tail -1 "$out/$name.listener.log"))"
  fi

  rows+=("$(awk -v n="$name" -v b="$bytes" -v f="$found" -v c="$cli_mean" -v w="$window_mean" \
    -v s="$scan" -v st="$stall / $p99 / $busy (idle $idle)" -v a="$a11y" -v cr="$cli_rss" -v wr="$window_rss" \
    -v sr="$scan_rss" -v t="$text_mb" -v same="$same" -v cc="$cli_cpu" -v wc="$window_cpu" -v u="$as_user" 'BEGIN {
      printf "| %s | %.0f | %d (%s) | %.3f | %.3f | %.2fx | %.2f / %.2f = %.2fx | %.3f | %.2fx | %s | %s | %s | %s | %s | %.1f (text %.1f) |\n",
        n, b / 1e6, f, same, c, w, w / c, cc, wc, wc / cc, s, s / c, st, a, u, cr, sr, cr + 2.5 * t, t }')")
  while read -r _ op ms; do ops+=("| $name | $op | ${ms#ms=} |"); done < <(grep '^op ' "$out/$name.ops.log")
  if [ -n "${SCALE_DISPLAY:-}" ]; then
    while read -r _ op ms; do ops+=("| $name, screen reader listening | $op | ${ms#ms=} |"); done \
      < <(grep '^op ' "$out/$name.a11y.log")
  fi
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

commit=$(git rev-parse --short HEAD 2> /dev/null || echo "not a git checkout")
{
  echo "# Window at scale: results"
  echo
  echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC'); commit $commit; build: $build (Release)"
  echo "- machine: $(nproc) cores; load average before $load_before, after $load_after"
  echo "- times: hyperfine mean of $runs runs after one warm-up, whole process, warm page cache"
  echo
  echo "| tree | MB | addresses (window = cli) | cli s | window s | ratio | processor s, cli / window | window scan s (click to end) | scan ÷ cli | longest stall / p99 / UI thread busy (ms) | stall, screen reader listening | the program as a user: click to finish message | cli peak MB | window peak MB (to the end of the scan) | cli + 2.5 × text MB |"
  echo "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---|---|---:|---:|---:|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "Box commands on the full box (ms, from the action to the end of its repaint):"
  echo
  echo "| tree | command | ms |"
  echo "|---|---|---:|"
  printf '%s\n' "${ops[@]}"
} > "$out/results.md"
cat "$out/results.md"
