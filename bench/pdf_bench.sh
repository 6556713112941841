#!/usr/bin/env bash
# Report PDFs of large tables and many result lines (10,000 and 40,000 rows),
# three runs each, each in its own process: time, pages, size and peak
# memory, to show that time grows with the rows and memory stays bounded.
# Never part of the tests.
#   bench/pdf_bench.sh
set -euo pipefail
. "$(dirname "$0")/common.sh"

cmake --build "$build" --target bench_pdf sablemoor_fonts >/dev/null
for run in 1 2 3; do
  for rows in 10000 40000; do
    "$build/bench/bench_pdf" table "$rows"
    "$build/bench/bench_pdf" lines "$rows"
  done
done
