/*
 * Holds the smallest part size and passes thread settings and part runs on to the process's shared
 * CPU pool.
 */
#include "file_model/split_parts.hpp"

#include <algorithm>
#include <atomic>

#include "util/cpu_pool.hpp"
#include "util/run_parts.hpp"

namespace file_model::split_parts {

namespace {
// Atomic, so that it can be set while other threads read it.
std::atomic<std::uint64_t> g_min_part_bytes{kMinPartBytes};
}

void set_min_part_bytes(std::uint64_t bytes) { g_min_part_bytes = bytes; }
std::uint64_t min_part_bytes() { return g_min_part_bytes.load(); }

void set_thread_cap(std::optional<std::size_t> cap) {
  // 0 is kept for "no cap", so a cap of 0 is raised to 1 rather than lifting the limit.
  util::thread_pool::set_thread_setting(cap ? std::max<std::size_t>(*cap, 1) : 0);
}

std::size_t thread_count() { return util::thread_pool::part_threads(); }

void run_parts(std::size_t n, const std::function<void(std::size_t)>& work,
               const std::function<void(std::size_t)>& done) {
  util::thread_pool::run_parts(*util::thread_pool::cpu_pool(), n, work, done);
}

}  // namespace file_model::split_parts
