#!/usr/bin/env bash
# The chart bench beside DuckDB on the same values: bench_chart in memory at
# 1 and 10 million rows (BENCH_ROWS for other counts), every chart first and
# repeated, then DuckDB (its npm package, installed here into a folder of
# the bench data, not by the setup) over the same rows written as CSV, with
# each chart's time as ours ÷ DuckDB's. Never part of the tests. Run it
# under the shared lock of heavy benches:
#   flock /tmp/sablemoor-heavy-bench.lock bench/chart_duckdb.sh
#   bench/chart_duckdb.sh
set -euo pipefail
. "$(dirname "$0")/common.sh"

cmake --build "$build" --target bench_chart >/dev/null
peer="$data/duckdb-node"
if [ ! -d "$peer/node_modules/@duckdb/node-api" ]; then
  mkdir -p "$peer"
  npm install --prefix "$peer" --no-audit --no-fund --silent @duckdb/node-api >/dev/null
fi
mkdir -p "$data"
for rows in ${BENCH_ROWS:-1000000 10000000}; do
  echo "== $rows rows"
  echo "load: $(uptime)"
  "$build/bench/bench_chart" memory "$rows" | tee "$data/chart-ours.txt" | grep -v '^ours '
  "$build/bench/bench_chart" csv "$rows" "$data/chart-values.csv"
  cp "$here/bench/chart_duckdb.mjs" "$peer/chart_duckdb.mjs"
  node "$peer/chart_duckdb.mjs" "$data/chart-values.csv" "$data/chart-ours.txt"
  rm -f "$data/chart-values.csv" "$data/chart-ours.txt"
done
