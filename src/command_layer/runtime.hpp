// Process-wide thread settings: `-threads=<n>` caps the workers of the
// asynchronous runtime and of the shared work-stealing pool. Set once, before
// either starts; read by whoever sizes a pool.
#pragma once

#include <cstddef>
#include <optional>

namespace command_layer::runtime {

void set_thread_count(std::size_t n);
// The cap, or nothing when none was given.
std::optional<std::size_t> thread_cap();

}  // namespace command_layer::runtime
