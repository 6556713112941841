#!/usr/bin/env bash
# An engine run of a three-level tree (captures at every level, replacement
# templates at the first and third) over a large log, with the rows kept in
# memory and with spilling on, for the in-process scan and the line-oriented
# file search at the first level, and the in-process scan of a line range,
# of a token window and under a result cap (rows in memory); `grep -cE` of the first level's lines on
# the same file for scale. Prints time and peak memory. Never part of the tests.
#   bench/engine_bench.sh            (1 GiB; BENCH_SIZE=4G for more)
set -euo pipefail
. "$(dirname "$0")/common.sh"

bench_prepare bench_engine
export WOX_TV_CACHE_DIR="$data/cache"
spill="$data/engine-spill"
rm -rf "$spill" && mkdir -p "$spill"
cat "$log" >/dev/null  # warm the page cache
"$build/bench/bench_engine" "$log" pcre2 >/dev/null  # the line index is cached from here on

t0=$(date +%s%N)
# (into a file: grep stops at the first match when its output is /dev/null)
grep -cE '^[^ ]+ (ERROR|WARN) +\[[^ ]+\] .* latency_ms=[0-9]+' "$log" >"$data/engine-grep-count"
grep_ms=$(( ($(date +%s%N) - t0) / 1000000 ))

printf "file: %s (%.2f GiB)\n" "$log" "$(awk -v b="$(stat -c %s "$log")" 'BEGIN { print b / 2^30 }')"
printf "%-26s %10s %10s %9s %9s %9s %12s\n" "run" "time ms" "level 1" "level 2" "level 3" "spilled" "peak RSS MiB"
for type in pcre2 ripGrep; do
  for mode in memory spill; do
    args=("$log" "$type")
    [ "$mode" = spill ] && args+=("$spill")
    out=$("$build/bench/bench_engine" "${args[@]}")
    f() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$out"; }
    printf "%-26s %10s %10s %9s %9s %9s %12.1f\n" "$type, rows in $mode" "$(f run_ms)" "$(f l1)" "$(f l2)" "$(f l3)" \
      "$(f spilled)" "$(awk -v k="$(f peak_rss_kb)" 'BEGIN { print k / 1024 }')"
  done
done
for type in range window capped; do
  out=$("$build/bench/bench_engine" "$log" "$type")
  f() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$out"; }
  printf "%-26s %10s %10s %9s %9s %9s %12.1f\n" "$type, rows in memory" "$(f run_ms)" "$(f l1)" "$(f l2)" "$(f l3)" \
    "$(f spilled)" "$(awk -v k="$(f peak_rss_kb)" 'BEGIN { print k / 1024 }')"
done
printf "%-26s %10s\n" "grep -cE of level 1" "$grep_ms"
rm -rf "$spill"
