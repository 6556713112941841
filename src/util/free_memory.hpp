// Gives the heap's free pages back to the system after a large working set
// has been let go (a run's replaced rows, a find's matches). Freed memory
// otherwise stays resident in the allocator's arenas (glibc's or, in the
// program, jemalloc's).
#pragma once

namespace util::free_memory {

// Returns free pages of every arena to the system (in the program, whose
// heap keeps no reserve, their address space too); false when nothing was
// given back.
bool give_back();

}  // namespace util::free_memory
