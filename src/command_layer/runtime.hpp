// Process-wide thread settings: `-threads=<n>` caps the workers of the pool
// of asynchronous commands and the engine's workers of one run. Set once,
// before either starts; read by whoever sizes a pool.
#pragma once

#include <cstddef>
#include <optional>

namespace command_layer::runtime {

void set_thread_count(std::size_t n);
// The cap, or nothing when none was given.
std::optional<std::size_t> thread_cap();
// The bound of the pool of asynchronous commands: the cap when one was
// given, else the processor count but at least 4.
std::size_t async_pool_bound();

}  // namespace command_layer::runtime
