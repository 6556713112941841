// Process-wide thread settings: `-threads=<n>` sizes the one CPU pool (the
// parts of split searches, row passes and the engine's workers) and caps
// the parts of one job. Set once, before the pool is made; kept in util.
#pragma once

#include <cstddef>
#include <optional>

namespace command_layer::runtime {

void set_thread_count(std::size_t n);
// The cap, or nothing when none was given.
std::optional<std::size_t> thread_cap();
// The bound of the CPU pool (and the least of the command lanes' callers):
// the cap when one was given, else the processor count but at least 4.
std::size_t async_pool_bound();

}  // namespace command_layer::runtime
