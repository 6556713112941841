#!/usr/bin/env bash
# The per-row side of an engine run against the same work done by ripgrep on
# the same cached log, each case RUNS times (3 by default): a node matching
# every line vs `rg -c '^'`; the three-level chain with templates and an
# action vs `rg -r | rg -r | rg -r` with the same replacements and vs a
# plain `rg -c` of its first level, with the log's GB/s through the chain; a
# node of 10 million rows spilled to disk, its peak memory above the opened
# log. BENCH_CASES=chain runs the chain alone.
# BENCH_ROWS_BIN names another build of bench_rows (to compare builds).
#   bench/rows_bench.sh            (1 GiB; BENCH_SIZE=4G for more)
set -euo pipefail
. "$(dirname "$0")/common.sh"

bench_prepare bench_rows
bin=${BENCH_ROWS_BIN:-$build/bench/bench_rows}
runs=${RUNS:-3}
export WOX_TV_CACHE_DIR="$data/cache"
# A spill folder of this run alone, so that runs side by side never delete
# each other's spill files.
mkdir -p "$data"
spill=$(mktemp -d "$data/rows-spill.XXXXXX")
trap 'rm -rf "$spill"' EXIT
short="$data/short-10M.log"
[ -f "$short" ] || awk 'BEGIN { for (i = 0; i < 10000000; i++) printf "2026-01-01T00:00:00Z INFO req=%d ok\n", i }' >"$short"
cat "$log" "$short" >/dev/null  # warm the page cache
"$bin" every "$short" pcre2 >/dev/null  # line indexes cached from here on
"$bin" every "$log" ripGrep >/dev/null

ms_of() { local t0; t0=$(now); "$@" >/dev/null; echo $(( ($(now) - t0) / 1000000 )); }
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
gbps() { awk -v ms="$1" -v b="$(stat -c %s "$log")" 'BEGIN { printf "%.2f", b / 1e9 / (ms / 1000) }'; }
cases=${BENCH_CASES:-every chain spill}

l1='^(\S+) +(\w+) +\[(\S+)\] .* status=(5\d\d).*'
l2='^HTTP-(5\d\d) (\S+) (ERROR|WARN) (\S+)'
l3='^(http\S*|db\S*|auth) (ERROR) (\d+) (\S+)'
pipeline() { rg -N "$l1" -r 'HTTP-$4 $3 $2 $1' "$log" | rg -N "$l2" -r '$2 $3 $1 $4' | rg -N "$l3" -r '[$1] $3 at $4' | wc -l; }

printf "file: %s (%.2f GiB), %s runs\n" "$log" "$(awk -v b="$(stat -c %s "$log")" 'BEGIN { print b / 2^30 }')" "$runs"
printf "%-30s %9s %9s %7s %12s %14s\n" "case" "ms" "peer ms" "ratio" "rows" "memory"
for r in $(seq "$runs"); do
  [[ " $cases " == *" every "* ]] && for type in pcre2 ripGrep; do
    out=$("$bin" every "$log" "$type"); peer=$(ms_of rg -c '^' "$log")
    printf "%-30s %9s %9s %7s %12s %10s B/row\n" "every line, $type" "$(field run_ms "$out")" "$peer" \
      "$(ratio "$(field run_ms "$out")" "$peer")" "$(field l1 "$out")" "$(field bytes_per_row "$out")"
  done
  [[ " $cases " == *" chain "* ]] && for type in pcre2 ripGrep; do
    out=$("$bin" chain "$log" "$type"); peer=$(ms_of pipeline); count=$(ms_of rg -c "$l1" "$log")
    ms=$(field run_ms "$out")
    printf "%-30s %9s %9s %7s %12s %10.0f MiB peak, %s GB/s\n" "chain, $type" "$ms" "$peer" \
      "$(ratio "$ms" "$peer")" "$(field l1 "$out")/$(field l3 "$out")" \
      "$(awk -v k="$(field peak_rss_kb "$out")" 'BEGIN { print k / 1024 }')" "$(gbps "$ms")"
    printf "%-30s %9s %9s %7s\n" "  the same vs rg -c level 1" "$ms" "$count" "$(ratio "$ms" "$count")"
    [ "$r" = 1 ] && [ "$type" = pcre2 ] && echo "  (rg pipeline rows: $(pipeline))"
  done
  [[ " $cases " == *" spill "* ]] || continue
  rm -rf "${spill:?}"/* 2>/dev/null || true
  out=$("$bin" spill "$short" "$spill"); peer=$(ms_of rg -c 'req=(\d+) (\w+)' "$short")
  printf "%-30s %9s %9s %7s %12s %10.0f MiB above open\n" "10M rows spilled" "$(field run_ms "$out")" "$peer" \
    "$(ratio "$(field run_ms "$out")" "$peer")" "$(field l1 "$out")" \
    "$(awk -v k="$(field peak_above_open_kb "$out")" 'BEGIN { print k / 1024 }')"
  if [ -n "$(field child_rows "$out")" ]; then
    printf "%-30s %9s %9s %7s %12s %10.0f MiB above its start\n" "  its child, paged + spilled" "$(field child_ms "$out")" \
      "" "" "$(field child_rows "$out")" "$(awk -v k="$(field child_peak_above_start_kb "$out")" 'BEGIN { print k / 1024 }')"
  fi
done
