#include "util/free_memory.hpp"

#include <malloc.h>

namespace util::free_memory {

bool give_back() { return malloc_trim(0) != 0; }

}  // namespace util::free_memory
