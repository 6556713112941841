// The worker threads of a run: the resolved worker cap, and one chunk of
// workers, each on a thread of its own, all joined before the chunk ends.
// A worker that throws (or whose thread cannot start) answers a fixed
// failure text instead of taking the process down.
#pragma once

#include <cstddef>
#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace regex_analysis::executor {

// `max_workers`, or the processor count when 0 (2 when that is unknown),
// never above `thread_cap` (the process's `-threads` setting) when given.
std::size_t resolve_worker_cap(std::size_t max_workers, std::optional<std::size_t> thread_cap);

enum class WorkerKind { branch, sub_branch };

// Runs the hook a test installed (worker_threads_testing.hpp) on the worker
// thread before it starts its branch; nothing in normal runs.
void call_worker_start_hook(WorkerKind kind, const std::string& branch_id);

// Runs `work(i)` for i in [0, ids.size()) on one thread each, started in
// order and joined in order. Each slot holds the worker's answer, or
// `failure_text` when it threw or its thread could not be started.
template <class Out, class Work>
std::vector<std::expected<Out, std::string>> run_worker_chunk(WorkerKind kind, const std::vector<std::string>& ids,
                                                              const std::string& failure_text, Work&& work) {
  std::vector<std::optional<std::expected<Out, std::string>>> slots(ids.size());
  std::vector<std::thread> threads;
  threads.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    try {
      threads.emplace_back([&, i] {
        try {
          call_worker_start_hook(kind, ids[i]);
          slots[i].emplace(work(i));
        } catch (...) {
          slots[i].emplace(std::unexpected(failure_text));
        }
      });
    } catch (const std::system_error&) {
      slots[i].emplace(std::unexpected(failure_text));
      threads.emplace_back();
    }
  }
  for (auto& t : threads)
    if (t.joinable()) t.join();
  std::vector<std::expected<Out, std::string>> out;
  out.reserve(ids.size());
  for (auto& s : slots) out.push_back(s ? std::move(*s) : std::unexpected(failure_text));
  return out;
}

}  // namespace regex_analysis::executor
