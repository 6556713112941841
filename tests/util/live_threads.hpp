// The process's threads as the kernel lists them, for tests that check a
// pool joins what it started. A joined thread can stay listed for a moment
// after its join returns, so counts are read once they hold still.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>

namespace test_threads {

inline std::size_t live_threads() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The count once no thread that has ended is listed any more: the same for
// 20 ms in a row (within two seconds).
inline std::size_t settled_threads() {
  std::size_t n = live_threads();
  for (int still = 0, i = 0; still < 10 && i < 1000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::size_t m = live_threads();
    still = m == n ? still + 1 : 0;
    n = m;
  }
  return n;
}

// The count once it has fallen to `expected` (or two seconds have passed).
inline std::size_t threads_back_to(std::size_t expected) {
  for (int i = 0; i < 1000 && live_threads() > expected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return live_threads();
}

}  // namespace test_threads
