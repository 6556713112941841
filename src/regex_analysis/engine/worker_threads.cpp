#include "regex_analysis/engine/worker_threads.hpp"

#include <algorithm>

namespace regex_analysis::engine {

std::size_t resolve_worker_cap(std::size_t max_workers, std::optional<std::size_t> thread_cap) {
  std::size_t n = max_workers;
  if (n == 0) n = util::thread_pool::processor_count();
  if (thread_cap) n = std::min(n, std::max<std::size_t>(*thread_cap, 1));
  return n;
}

}  // namespace regex_analysis::engine
