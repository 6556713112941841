#include "regex_analysis/engine/worker_threads.hpp"
#include "regex_analysis/engine/worker_threads_testing.hpp"

#include <algorithm>
#include <atomic>

namespace regex_analysis::executor {

namespace {
std::atomic<WorkerStartHook> g_start_hook{nullptr};
}

std::size_t resolve_worker_cap(std::size_t max_workers, std::optional<std::size_t> thread_cap) {
  std::size_t n = max_workers;
  if (n == 0) n = util::thread_pool::processor_count();
  if (thread_cap) n = std::min(n, std::max<std::size_t>(*thread_cap, 1));
  return n;
}

void set_worker_start_hook(WorkerStartHook hook) { g_start_hook.store(hook); }

void call_worker_start_hook(WorkerKind kind, const std::string& branch_id) {
  if (const WorkerStartHook hook = g_start_hook.load()) hook(kind, branch_id);
}

}  // namespace regex_analysis::executor
