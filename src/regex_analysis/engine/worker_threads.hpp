// The workers of a run: the resolved worker cap, and one chunk of workers
// run as parts on the CPU pool, all ended before the chunk ends. A worker
// that throws answers a fixed failure text instead of taking the process
// down.
#pragma once

#include <cstddef>
#include <exception>
#include <expected>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "util/run_parts.hpp"
#include "util/thread_pool.hpp"

namespace regex_analysis::engine {

// `max_workers`, or the processor count when 0,
// never above `thread_cap` (the process's `-threads` setting) when given.
std::size_t resolve_worker_cap(std::size_t max_workers, std::optional<std::size_t> thread_cap);

enum class WorkerKind { branch, sub_branch };

// Called on the worker thread before it starts its branch, when a run was
// given one (tests make a worker throw or line workers up with it).
using WorkerStartHook = void (*)(WorkerKind kind, const std::string& branch_id);

// "out of memory while running the parallel branch '{}'" (or "the
// sub-branch '{}'") with the worker's branch id.
std::string out_of_memory_text(WorkerKind kind, const std::string& branch_id);

// Runs `work(i)` for i in [0, ids.size()) as parts on `pool` (the run's
// CPU pool), the caller taking the parts no worker has begun; with no pool,
// all of them on the caller, one after another. Each slot holds the
// worker's answer, `out_of_memory_text` when an allocation failed in it, or
// `failure_text` when it threw otherwise.
template <class Out, class Work>
std::vector<std::expected<Out, std::string>> run_worker_chunk(WorkerKind kind, const std::vector<std::string>& ids,
                                                              const std::string& failure_text,
                                                              WorkerStartHook on_start,
                                                              util::thread_pool::ThreadPool* pool, Work&& work) {
  std::vector<std::optional<std::expected<Out, std::string>>> slots(ids.size());
  auto one = [&](std::size_t i) {
    try {
      if (on_start) on_start(kind, ids[i]);
      slots[i].emplace(work(i));
    } catch (const std::bad_alloc&) {
      slots[i].emplace(std::unexpected(out_of_memory_text(kind, ids[i])));
    } catch (...) {
      slots[i].emplace(std::unexpected(failure_text));
    }
  };
  if (pool)
    util::thread_pool::parallel_for(*pool, ids.size(), one);
  else
    for (std::size_t i = 0; i < ids.size(); ++i) one(i);
  std::vector<std::expected<Out, std::string>> out;
  out.reserve(ids.size());
  for (auto& s : slots) out.push_back(s ? std::move(*s) : std::unexpected(failure_text));
  return out;
}

}  // namespace regex_analysis::engine
