// The heap allocator's start-up settings, linked into the program only when
// it is built with jemalloc, which reads them before the first allocation.
// One arena for every thread: a run's rows are made on many threads, and
// with an arena each, every arena would keep the address space of its own
// high-water mark, growing run after run; one arena reuses what the last run
// freed. With one arena its bin locks are the cost, so each thread's cache
// of small blocks is made deeper (up to 1024 of a size, four times the usual
// fill): a run's many small strings then come and go mostly off the locks.
// Pages given back are unmapped, not kept as reserved address space
// (retain:false): kept, the pieces that two runs at once leave behind are
// not reused whole and count against an address-space limit round after
// round (a run of the interface and an agent's run over two 1 M-line trees
// reached 4 GiB within ten rounds and failed 13 of 30; unmapped, they stay
// near 3 GiB and fail none, bench/concurrent_runs_bench.mjs). The price is
// the unmapping and the faults of mapping again: the same CPU time, and a
// quarter more wall time for two runs at once on a loaded machine.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "narenas:1,tcache_nslots_small_max:1024,lg_tcache_nslots_mul:2,retain:false";
}
