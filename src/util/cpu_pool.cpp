/*
 * Sizes come from the processor count and an optional setting, while the pool is found through a
 * weak pointer under a mutex, with a fallback pool behind it.
 */
#include "util/cpu_pool.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace util::thread_pool {

namespace {
std::atomic<std::size_t> g_setting{0};  // 0: none
std::mutex g_mutex;
std::weak_ptr<ThreadPool> g_installed;  // under g_mutex
}  // namespace

std::size_t processor_count() {
  static const std::size_t n = std::max(1u, std::thread::hardware_concurrency());
  return n;
}

void set_thread_setting(std::size_t n) { g_setting.store(n); }

std::optional<std::size_t> thread_setting() {
  if (const std::size_t n = g_setting.load()) return n;
  return std::nullopt;
}

std::size_t pool_bound() {
  // With 2 processors and no setting this gives 4, where part_threads() gives 2; a setting of 16
  // on 8 processors gives 16 and 8.
  if (auto n = thread_setting()) return *n;
  return std::max<std::size_t>(4, processor_count());
}

std::size_t part_threads() {
  const std::size_t n = processor_count();
  if (auto cap = thread_setting()) return std::min(n, *cap);
  return n;
}

void install_cpu_pool(const std::shared_ptr<ThreadPool>& pool) {
  std::lock_guard lock(g_mutex);
  g_installed = pool;
}

std::shared_ptr<ThreadPool> cpu_pool() {
  {
    std::lock_guard lock(g_mutex);
    // The shared pointer returned keeps the pool alive while the caller holds it, even if the
    // owner lets go meanwhile.
    if (auto pool = g_installed.lock()) return pool;
  }
  // Sized once, on first use: a setting changed later does not resize it.
  static const std::shared_ptr<ThreadPool> fallback = std::make_shared<ThreadPool>(pool_bound(), "cpu");
  return fallback;
}

}  // namespace util::thread_pool
