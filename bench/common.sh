# The start that the benchmark scripts share (sourced, not run): where the
# build and the generated data live, the log of BENCH_SIZE, and
# bench_prepare, which builds the generator with the given targets and
# writes the log once.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$here/build}
data=${BENCH_DATA:-${TMPDIR:-/tmp}/sablemoor-bench}
size=${BENCH_SIZE:-1G}
log="$data/synthetic-$size.log"

bench_prepare() {
  [ -f "$build/build.ninja" ] || [ -f "$build/Makefile" ] || cmake -S "$here" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target bench_gen_log "$@" >/dev/null
  mkdir -p "$data"
  [ -f "$log" ] || "$build/bench/bench_gen_log" "$log" "$size"
}

# Wall-clock nanoseconds.
now() { date +%s%N; }
