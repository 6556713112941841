#!/usr/bin/env bash
# Table and chart operations on a seven-column table node of 1 and 10
# million rows (BENCH_ROWS for other counts), ours against DuckDB on the
# same rows, each operation's first call and a repeat, with the ratios and
# the memory ours adds. DuckDB's npm package is installed into the bench's
# data folder, never into the project. Never part of the tests. With
# BENCH_SPILLED=1 the same operations run again on the node spilled to the
# data folder, each against its in-memory time, with the memory above what
# the process held once the rows were spilled. With BENCH_LOG_ROWS=1 the
# rows refer to the lines of a log written beside the CSV, as the rows of
# a run over a log do, rather than holding their texts. With BENCH_BRIDGE=1 the
# filters, the find in table and the CSV export are then timed over the
# bridge as the interface calls them, beside DuckDB in the same run
# (table_ops_bridge_duckdb.mjs).
#   bench/table_ops_bench.sh      BENCH_SPILLED=1 bench/table_ops_bench.sh
#   BENCH_BRIDGE=1 bench/table_ops_bench.sh
set -euo pipefail
. "$(dirname "$0")/common.sh"

cmake --build "$build" --target bench_table_ops >/dev/null
mkdir -p "$data/duckdb"
if [ ! -d "$data/duckdb/node_modules/@duckdb/node-api" ]; then
  npm install --prefix "$data/duckdb" --no-audit --no-fund --no-save @duckdb/node-api@1.5.6-r.1 >/dev/null
fi
echo "machine load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for rows in ${BENCH_ROWS:-1000000 10000000}; do
  spill_folder=()
  [ "${BENCH_SPILLED:-0}" = 1 ] && spill_folder=("$data/spill-$rows")
  "$build/bench/bench_table_ops" "$rows" "$data/table-ops-$rows.csv" "$data/table-ops-$rows.json" "${spill_folder[@]}"
  DUCKDB_NODE_MODULES="$data/duckdb/node_modules" \
    node "$here/bench/table_ops_duckdb.mjs" "$data/table-ops-$rows.csv" "$data/table-ops-$rows.json"
  rm -f "$data/table-ops-$rows.csv" "$data/table-ops-$rows.csv.out.csv" "$data/table-ops-$rows.csv.log"
done
if [ "${BENCH_BRIDGE:-0}" = 1 ]; then
  cmake --build "$build" --target sablemoor >/dev/null
  for rows in ${BENCH_ROWS:-1000000 10000000}; do
    DUCKDB_NODE_MODULES="$data/duckdb/node_modules" BUILD_DIR="$build" \
      node "$here/bench/table_ops_bridge_duckdb.mjs" "$rows" "${BENCH_REPEATS:-3}"
  done
fi
echo "machine load: $(cut -d' ' -f1-3 /proc/loadavg)"
