#!/usr/bin/env bash
# Report PDFs of large tables and many result lines (10,000 and 40,000 rows),
# three runs each, each in its own process: time, pages, size and peak
# memory, to show that time grows with the rows and memory stays bounded.
# Then one unbroken word of 100 KB and of 1 MB beside the same bytes as
# words of ten letters: a long word must take about as long as text of its
# size (pango's own breaking of such a word takes time quadratic in it).
# With `wide`: tables of 50, 100 and 300 columns over 300 rows, of short
# values and of values of 40 characters (a table wider than the page holds
# is refused, and says how fast).
# Never part of the tests.
#   bench/pdf_bench.sh          bench/pdf_bench.sh word          bench/pdf_bench.sh wide
set -euo pipefail
. "$(dirname "$0")/common.sh"

cmake --build "$build" --target bench_pdf sablemoor_fonts >/dev/null
uptime
if [ "${1:-}" = wide ]; then
  for run in 1 2 3; do
    for columns in 50 100 300; do
      "$build/bench/bench_pdf" wide "$columns" 2>/dev/null
      "$build/bench/bench_pdf" wide-long "$columns" 2>/dev/null
    done
  done
  exit 0
fi
if [ "${1:-}" != word ]; then
  for run in 1 2 3; do
    for rows in 10000 40000; do
      "$build/bench/bench_pdf" table "$rows"
      "$build/bench/bench_pdf" lines "$rows"
    done
  done
fi
for run in 1 2 3; do
  for bytes in 100000 1000000; do
    "$build/bench/bench_pdf" word "$bytes" 2>/dev/null
    "$build/bench/bench_pdf" words "$bytes" 2>/dev/null
  done
done
