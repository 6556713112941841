#!/usr/bin/env bash
# Opening a large log: first open (scan + sidecar write) and cached open
# (sidecar read) against `wc -l` on the same file, warm in the page cache,
# with the index's bytes per line, the time of a page from the middle of the
# file and the peak memory of each phase. Never part of the tests.
#   bench/open_bench.sh            (1 GiB; BENCH_SIZE=4G for more)
set -euo pipefail
. "$(dirname "$0")/common.sh"

bench_prepare bench_open
export WOX_TV_CACHE_DIR="$data/cache"

# The fastest of three runs of `wc -l` on a file, in ms.
best_wc_of() {
  local best="" t0 t1 ms
  for _ in 1 2 3; do
    t0=$(now); wc -l "$1" >/dev/null; t1=$(now)
    ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

cat "$log" >/dev/null  # warm the page cache
best_wc=$(best_wc_of "$log")
wc_rss=$( { /usr/bin/time -f '%M' wc -l "$log" >/dev/null; } 2>&1 | tail -1)

field() { sed -n "s/.*$2=\([^ ]*\).*/\1/p" <<<"$1"; }
# Each phase runs three times, in a process of its own each; the fastest
# run is shown, as for wc -l.
best_of() {
  local best="" out t
  for _ in 1 2 3; do
    out=$("$build/bench/bench_open" "$1" "${2:-$log}")
    t=$(field "$out" open_ms)
    if [ -z "$best" ] || awk -v a="$t" -v b="$(field "$best" open_ms)" 'BEGIN { exit !(a < b) }'; then best=$out; fi
  done
  echo "$best"
}
first=$(best_of first)
cached=$(best_of cached)

f_ms=$(field "$first" open_ms); c_ms=$(field "$cached" open_ms)
lines=$(field "$first" lines); ibytes=$(field "$first" index_bytes)
awk -v wc="$best_wc" -v f="$f_ms" -v c="$c_ms" -v lines="$lines" -v ib="$ibytes" \
    -v page="$(field "$cached" page_ms)" -v frss="$(field "$first" peak_rss_kb)" \
    -v crss="$(field "$cached" peak_rss_kb)" -v sw="$(field "$first" sidecar_wait_ms)" -v wrss="$wc_rss" -v file="$log" \
    -v bytes="$(stat -c %s "$log")" 'BEGIN {
  printf "file: %s (%.2f GiB, %d lines)\n", file, bytes / 2^30, lines
  printf "%-34s %12s\n", "measure", "value"
  printf "%-34s %10d ms\n", "wc -l (best of 3, warm)", wc
  printf "%-34s %10.1f ms\n", "first open (scan), best of 3", f
  printf "%-34s %10.2f x\n", "first open / wc -l", (wc > 0 ? f / wc : 0)
  printf "%-34s %10.1f ms\n", "  then sidecar written (background)", sw
  printf "%-34s %10.1f ms\n", "cached open (sidecar), best of 3", c
  printf "%-34s %10.1f x\n", "first / cached", (c > 0 ? f / c : 0)
  printf "%-34s %10.2f B\n", "index memory per line", ib / lines
  printf "%-34s %10.2f ms\n", "page of 100 lines, file middle", page
  printf "%-34s %10.1f MiB\n", "peak RSS, first open", frss / 1024
  printf "%-34s %10.1f MiB\n", "peak RSS, cached open", crss / 1024
  printf "%-34s %10.1f MiB\n", "peak RSS, wc -l", wrss / 1024
}'

[ "${BENCH_UTF16:-1}" = 0 ] && exit 0
log16="$data/synthetic-$size-utf16.log"
if [ ! -f "$log16" ]; then
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$log"; } > "$log16.part"
  mv "$log16.part" "$log16"
fi
cat "$log16" >/dev/null
wc16=$(best_wc_of "$log16")
first16=$(best_of first "$log16")
awk -v wc="$wc16" -v f="$(field "$first16" open_ms)" -v lines="$(field "$first16" lines)" -v file="$log16" \
    -v bytes="$(stat -c %s "$log16")" 'BEGIN {
  printf "file: %s (%.2f GiB, UTF-16 LE, %d lines)\n", file, bytes / 2^30, lines
  printf "%-34s %10d ms\n", "wc -l (best of 3, warm)", wc
  printf "%-34s %10.1f ms\n", "first open (scan), best of 3", f
  printf "%-34s %10.2f x\n", "first open / wc -l", (wc > 0 ? f / wc : 0)
}'
