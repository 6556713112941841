#include "util/free_memory.hpp"

#include <malloc.h>

#include <cstddef>

// jemalloc's control call, present when the program is linked with it (the
// application is; tests and tools keep glibc's allocator and see null here).
extern "C" int mallctl(const char* name, void* old_value, std::size_t* old_size, void* new_value,
                       std::size_t new_size) __attribute__((weak));

namespace util::free_memory {

bool give_back() {
  // Arena 4096 stands for all arenas; a purge returns their unused pages
  // at once instead of over the allocator's decay time.
  if (mallctl) return mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0) == 0;
  return malloc_trim(0) != 0;
}

}  // namespace util::free_memory
