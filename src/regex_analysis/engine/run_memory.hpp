// The memory a run's rows may take, and what those that one row turns into
// many (its context lines) have taken so far. A run that would pass it
// ends as one that ran out of memory, before the system has none left to
// give and ends the process with every session's work.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "regex_analysis/engine/search_types.hpp"

namespace regex_analysis::engine {

class RunMemory {
 public:
  explicit RunMemory(std::uint64_t limit) : limit_(limit) {}
  // Counts `bytes` more; throws std::bad_alloc when the run would then
  // hold more than its limit.
  void charge(std::uint64_t bytes);
  std::uint64_t used() const { return used_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> used_{0};
  const std::uint64_t limit_;
};

// What a run's rows may take when its settings name no limit: half of the
// memory the system says it can give now (MemAvailable), or a quarter of
// the physical memory where it says nothing.
std::uint64_t default_run_memory();

// Another limit for the runs of a process, when the shared state holds one
// (a test's smaller one); none is a user setting.
struct RunMemoryLimit {
  std::uint64_t bytes = 0;
};

// Counts the rows appended to `rows` against a run's memory (none: not
// counted), a batch at a time: their records as the list's room grows and
// their texts.
class RowsMeter {
 public:
  RowsMeter(RunMemory* memory, const Rows& rows) : memory_(memory), rows_(rows), seen_(rows.size()) {}
  // After rows were appended.
  void measure() {
    if (memory_) count();
  }

 private:
  static constexpr std::uint64_t kBatch = 1 << 20;
  void count();
  RunMemory* memory_;
  const Rows& rows_;
  std::size_t seen_;
  std::size_t room_ = 0;
  std::uint64_t pending_ = 0;
};

}  // namespace regex_analysis::engine
