#!/usr/bin/env bash
# The wide tree (eight top-level branches, two children each) over a large
# log: one run on the calling thread, one with parallel branch workers, on
# the same warm file; prints both times and the speed-up for this machine's
# cores. Never part of the tests.
#   bench/parallel_bench.sh          (1 GiB; BENCH_SIZE=4G for more,
#                                     BENCH_WORKERS=n to cap the workers)
set -euo pipefail
. "$(dirname "$0")/common.sh"
workers=${BENCH_WORKERS:-0}

bench_prepare bench_parallel
export WOX_TV_CACHE_DIR="$data/cache"
cat "$log" >/dev/null  # warm the page cache

out=$("$build/bench/bench_parallel" "$log" "$workers")
f() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$out"; }
printf "file: %s (%.2f GiB), %s processors, worker cap %s\n" "$log" \
  "$(awk -v b="$(stat -c %s "$log")" 'BEGIN { print b / 2^30 }')" "$(nproc)" "$workers"
printf "%-12s %10s\n" "run" "time ms"
printf "%-12s %10s\n" "sequential" "$(f sequential_ms)"
printf "%-12s %10s\n" "parallel" "$(f parallel_ms)"
printf "speed-up %sx, %s rows, same rows in both runs: %s, peak RSS %.1f MiB\n" "$(f speedup)" "$(f results)" \
  "$( [ "$(f identical)" = 1 ] && echo yes || echo no)" "$(awk -v k="$(f peak_rss_kb)" 'BEGIN { print k / 1024 }')"
