// The heap allocator's start-up settings, linked into the program only when
// it is built with jemalloc, which reads them before the first allocation.
// Pages it purges are unmapped rather than kept as reserved address space,
// so repeated runs (their rows made on many threads) leave no growing
// mappings behind and the process keeps within an address-space limit.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "retain:false";
}
