/*
 * Settles how many workers may run and words the text a worker answers when an allocation fails in
 * it.
 */
#include "regex_analysis/engine/worker_threads.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "util/cpu_pool.hpp"

namespace regex_analysis::engine {

std::string out_of_memory_text(WorkerKind kind, const std::string& branch_id) {
  return fmt::format("out of memory while running the {} '{}'",
                     kind == WorkerKind::branch ? "parallel branch" : "sub-branch", branch_id);
}

std::size_t resolve_worker_cap(std::size_t max_workers, std::optional<std::size_t> thread_cap) {
  std::size_t n = max_workers;
  if (n == 0) n = util::thread_pool::processor_count();
  // A `thread_cap` of 0 counts as 1, so the cap alone never brings the answer down to no workers.
  if (thread_cap) n = std::min(n, std::max<std::size_t>(*thread_cap, 1));
  return n;
}

}  // namespace regex_analysis::engine
