#!/usr/bin/env bash
# Export of a spilled node of 5 million rows (BENCH_ROWS for another count)
# to CSV, in view order and with every row picked, each in its own process,
# three runs each; `wc -l` over the same rows file as the peer. Prints the
# times, MB/s and peak memory. Never part of the tests.
#   bench/export_bench.sh
set -euo pipefail
. "$(dirname "$0")/common.sh"

cmake --build "$build" --target bench_export >/dev/null
rows=${BENCH_ROWS:-5000000}
dir="$data/export-spill"
mkdir -p "$dir"
"$build/bench/bench_export" make "$rows" "$dir"
for run in 1 2 3; do
  t0=$(now)
  wc -l "$dir/export.jsonl" >/dev/null
  t1=$(now)
  echo "wc -l rows file: $(( (t1 - t0) / 1000000 )) ms"
  "$build/bench/bench_export" csv "$dir"
  "$build/bench/bench_export" csv-picked "$dir"
done
rm -rf "$dir"
