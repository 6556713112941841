#!/usr/bin/env bash
# Pattern discovery over 1,000,000 lines of a generated log, through the
# `ra_discover_patterns` command on a session's root (the source read once in
# chunks of 5,000 lines); `wc -l` of the same lines for scale. Prints time
# and peak memory. Never part of the tests.
#   bench/discovery_bench.sh          (BENCH_LINES=... for another count)
set -euo pipefail
BENCH_SIZE=${BENCH_SIZE:-256M}
. "$(dirname "$0")/common.sh"

lines=${BENCH_LINES:-1000000}
bench_prepare bench_discovery
export WOX_TV_CACHE_DIR="$data/cache"
cat "$log" >/dev/null  # warm the page cache

t0=$(now)
head -n "$lines" "$log" | wc -l >/dev/null
wc_ms=$(( ($(now) - t0) / 1000000 ))

out=$("$build/bench/bench_discovery" "$log" "$lines")
f() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$out"; }
printf "file: %s, first %s lines\n" "$log" "$lines"
printf "%-34s %10s\n" "open_file (index) ms" "$(f open_ms)"
printf "%-34s %10s\n" "ra_discover_patterns ms" "$(f discover_ms)"
printf "%-34s %10s\n" "proposals" "$(f proposals)"
printf "%-34s %10.1f\n" "peak RSS after open MiB" "$(awk -v k="$(f peak_rss_after_open_kb)" 'BEGIN { print k / 1024 }')"
printf "%-34s %10.1f\n" "peak RSS after discovery MiB" "$(awk -v k="$(f peak_rss_kb)" 'BEGIN { print k / 1024 }')"
printf "%-34s %10s\n" "head -n | wc -l ms" "$wc_ms"
