#!/usr/bin/env bash
# The main road over a large log against the tools a user would otherwise
# pick, in the same run and warm in the page cache: first open against
# `wc -l`; a one-node run of each search type, for a literal and for a
# regular expression with two captures, against `rg -c`; `search_file`
# against `rg -c`; the file view's find against `rg -i -F -c`. Each time is
# the median of RUNS (default 3) processes of its own; the ratio is ours
# over the peer's. Never part of the tests.
#   bench/road_bench.sh                (1 GiB; BENCH_SIZE=4G for more)
#   ROAD_BIN=<folder> bench/road_bench.sh   (bench_road and bench_open from elsewhere,
#                                            e.g. an earlier build, without the root-only rows)
set -euo pipefail
. "$(dirname "$0")/common.sh"

command -v rg >/dev/null 2>&1 || { echo "ripgrep is missing: run scripts/setup"; exit 1; }
bench_prepare bench_road bench_open
bin=${ROAD_BIN:-$build/bench}
runs=${RUNS:-3}
export WOX_TV_CACHE_DIR="$data/road-cache"
cat "$log" >/dev/null  # warm the page cache

field() { sed -n "s/.*$2=\([^ ]*\).*/\1/p" <<<"$1"; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Median wall-clock milliseconds of a peer command.
peer_ms() {
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(now); "$@" >/dev/null || [ $? -eq 1 ]; t1=$(now)
    echo $(( (t1 - t0) / 1000000 ))
  done | median
}
# Median of our measured step (the tool prints ms=…), and its count.
ours() {
  local out
  for _ in $(seq "$runs"); do
    out=$("$@")
    echo "$(field "$out" ms) $(field "$out" rows)$(field "$out" lines)$(field "$out" open_ms)"
  done | sort -n | awk '{a[NR]=$0} END {print a[int((NR+1)/2)]}'
}
row() { awk -v n="$1" -v a="$2" -v c="$3" -v p="$4" -v b="$5" 'BEGIN {
  printf "%-44s %9.1f ms %10s   %-18s %7.1f ms   %6.2fx\n", n, a, c, p, b, (b > 0 ? a / b : 0) }'; }

lit='upstream timeout'
re2='ERROR \[([a-z.]+)\].* status=(5[0-9]{2})'
printf 'file: %s (%.2f GiB)\n' "$log" "$(awk -v b="$(stat -L -c %s "$log")" 'BEGIN{print b/2^30}')"
printf '%-44s %12s %10s   %-18s %10s   %7s\n' "case" "ours" "found" "peer" "peer" "ratio"

wc_ms=$(peer_ms wc -l "$log")
rm -rf "$WOX_TV_CACHE_DIR"
first=()
for _ in $(seq "$runs"); do
  rm -rf "$WOX_TV_CACHE_DIR"
  out=$("$bin/bench_open" first "$log")
  first+=("$(field "$out" open_ms)")
done
f_ms=$(printf '%s\n' "${first[@]}" | median)
row "first open" "$f_ms" "$(field "$out" lines)" "wc -l" "$wc_ms"

for name in literal two-captures; do
  pat=$lit; [ "$name" = literal ] || pat=$re2
  rg_ms=$(peer_ms rg -c -e "$pat" "$log")
  for type in pcre2 ripGrep ripGrepPcre2; do
    read -r ms n < <(ours "$bin/bench_road" node "$log" "$type" "$pat")
    row "one-node run, $type, $name" "$ms" "$n" "rg -c" "$rg_ms"
    if [ -z "${ROAD_BIN:-}" ]; then
      read -r ms n < <(ours "$bin/bench_road" root "$log" "$type" "$pat")
      row "  its root search alone" "$ms" "$n" "rg -c" "$rg_ms"
    fi
  done
  read -r ms n < <(ours "$bin/bench_road" search_file "$log" "$pat")
  row "search_file, $name" "$ms" "$n" "rg -c" "$rg_ms"
done
rgi_ms=$(peer_ms rg -i -F -c -e "$lit" "$log")
read -r ms n < <(ours "$bin/bench_road" find "$log" "$lit")
row "find (case-insensitive), literal" "$ms" "$n" "rg -i -F -c" "$rgi_ms"
echo "rg -c lines: literal $(rg -c -e "$lit" "$log"), two-captures $(rg -c -e "$re2" "$log")"
