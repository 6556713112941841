// The heap allocator's start-up settings, linked into the program only when
// it is built with jemalloc, which reads them before the first allocation.
// One arena for every thread: a run's rows are made on many threads, and
// with an arena each, every arena would keep the address space of its own
// high-water mark, growing run after run; one arena reuses what the last run
// freed. Each thread's cache keeps most allocations off the arena's locks.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "narenas:1";
}
