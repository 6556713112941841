#!/usr/bin/env bash
# Root file search of a large log: "ripGrep" and "ripGrepPcre2" against rg
# and grep -E on the same file in the same run, warm in the page cache, for
# a literal and for a regular expression with two captures. Checks that all
# find the same lines and prints the times (best of 3, whole process) and
# our ratio to rg for the whole search with its result rows and captures.
# Never part of the tests.
#   bench/search_bench.sh            (1 GiB; BENCH_SIZE=4G for more)
set -euo pipefail
. "$(dirname "$0")/common.sh"

if ! command -v rg >/dev/null 2>&1; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends ripgrep >/dev/null
fi

bench_prepare bench_search
cat "$log" >/dev/null  # warm the page cache
out="$data/search-out"
mkdir -p "$out"

# best of 3 wall-clock milliseconds of a command; its output goes to $2
best_ms() {
  local file=$1; shift
  local best=""
  for _ in 1 2 3; do
    local t0 t1 ms
    t0=$(now); "$@" >"$file" || [ $? -eq 1 ]; t1=$(now)
    ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

declare -A patterns=(
  [literal]='upstream timeout'
  [two-captures]='ERROR \[([a-z.]+)\].* status=(5[0-9]{2})'
)

printf 'file: %s (%.2f GiB, %d lines)\n' "$log" "$(awk -v b="$(stat -L -c %s "$log")" 'BEGIN{print b/2^30}')" "$(wc -l <"$log")"
printf '%-13s %-26s %10s %10s %9s  %s\n' "pattern" "searcher" "time ms" "lines" "vs rg" "same lines"
status=0
for name in literal two-captures; do
  pat=${patterns[$name]}
  rg_ms=$(best_ms "$out/rg.raw" rg -n --no-heading --color never -e "$pat" "$log")
  cut -d: -f1 "$out/rg.raw" >"$out/rg.lines"
  grep_ms=$(best_ms "$out/grep.raw" grep -n -E -e "$pat" "$log")
  cut -d: -f1 "$out/grep.raw" >"$out/grep.lines"
  ref_lines=$(wc -l <"$out/rg.lines")
  printf '%-13s %-26s %10d %10d %9s  %s\n' "$name" "rg" "$rg_ms" "$ref_lines" "1.00x" "-"
  same=$(cmp -s "$out/rg.lines" "$out/grep.lines" && echo yes || echo NO)
  printf '%-13s %-26s %10d %10d %8.2fx  %s\n' "$name" "grep -E" "$grep_ms" "$(wc -l <"$out/grep.lines")" \
    "$(awk -v a="$grep_ms" -v b="$rg_ms" 'BEGIN{print (b>0?a/b:0)}')" "$same"
  for engine in ripGrep ripGrepPcre2; do
    ms=$(best_ms "$out/$engine.log" "$build/bench/bench_search" "$engine" "$log" "$pat" "$out/$engine.lines")
    same=$(cmp -s "$out/rg.lines" "$out/$engine.lines" && echo yes || echo NO)
    [ "$same" = yes ] || status=1
    printf '%-13s %-26s %10d %10d %8.2fx  %s   (%s)\n' "$name" "$engine" "$ms" "$(wc -l <"$out/$engine.lines")" \
      "$(awk -v a="$ms" -v b="$rg_ms" 'BEGIN{print (b>0?a/b:0)}')" "$same" "$(cat "$out/$engine.log")"
  done
done
rm -rf "$out"
exit $status
