#!/usr/bin/env bash
# The chart data of a node: a histogram and a box plot over the rows of its
# parent (10 million by default, BENCH_ROWS for another count), held in memory and
# spilled to disk, each in its own process. Prints the time of the chart and
# the memory it adds above the rows. Never part of the tests.
#   bench/chart_bench.sh
set -euo pipefail
. "$(dirname "$0")/common.sh"

cmake --build "$build" --target bench_chart >/dev/null
rows=${BENCH_ROWS:-10000000}
mkdir -p "$data"
"$build/bench/bench_chart" memory "$rows"
"$build/bench/bench_chart" spill "$rows" "$data/chart-spill"
