// The process's one pool of CPU workers and the thread setting it is sized
// from. The composition makes the pool, keeps it in the shared state and
// installs it here at start. Callers that are handed the pool (runs,
// reports, chart texts, exports, the bridge's answers) take it from their
// caller; cpu_pool() is left to the lower areas not yet given it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "util/thread_pool.hpp"

namespace util::thread_pool {

// The processor count, asked once (at least 1).
std::size_t processor_count();

// `-threads=<n>`: set once at start, before any pool is made; 0 clears it.
void set_thread_setting(std::size_t n);
std::optional<std::size_t> thread_setting();

// The bound of the one pool: the setting when given, else the processor
// count but at least 4 (the parts of several callers run on it at once).
std::size_t pool_bound();
// Threads one split job works on: the processor count, capped by the setting.
std::size_t part_threads();

// The owner installs its pool (held weakly: it stays the owner's).
void install_cpu_pool(const std::shared_ptr<ThreadPool>& pool);
// The installed pool while its owner keeps it; where none was installed (a
// test, a tool) one made on first use and kept to the end of the process.
std::shared_ptr<ThreadPool> cpu_pool();

}  // namespace util::thread_pool
