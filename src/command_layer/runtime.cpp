#include "command_layer/runtime.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

#include "file_model/split_parts.hpp"

namespace command_layer::runtime {

namespace {
std::atomic<std::size_t> g_threads{0};
}

void set_thread_count(std::size_t n) {
  g_threads.store(n);
  // The searches that split one file into parts use as many threads.
  file_model::split_parts::set_thread_cap(n ? std::optional<std::size_t>(n) : std::nullopt);
}

std::optional<std::size_t> thread_cap() {
  std::size_t n = g_threads.load();
  if (n) return n;
  return std::nullopt;
}

std::size_t async_pool_bound() {
  if (auto cap = thread_cap()) return *cap;
  return std::max<std::size_t>(4, std::thread::hardware_concurrency());
}

}  // namespace command_layer::runtime
