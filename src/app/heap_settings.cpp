// The heap allocator's start-up settings, linked into the program only when
// it is built with jemalloc, which reads them before the first allocation.
// One arena for every thread: a run's rows are made on many threads, and
// with an arena each, every arena would keep the address space of its own
// high-water mark, growing run after run; one arena reuses what the last run
// freed. With one arena its bin locks are the cost, so each thread's cache
// of small blocks is made deeper (up to 1024 of a size, four times the usual
// fill): a run's many small strings then come and go mostly off the locks.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "narenas:1,tcache_nslots_small_max:1024,lg_tcache_nslots_mul:2";
}
