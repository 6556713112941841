// Types shared by the engine's searches and filters: the progress callback,
// the cancel flag, what every search works with, and the answer of a search
// (rows and whether the cancel flag stopped it).
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "regex_analysis/engine/run_stats.hpp"
#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/engine/piece_maker.hpp"

namespace regex_analysis::engine {

using model::ResultLine;
using Rows = std::vector<ResultLine>;
using ProgressFn = std::function<void(std::string)>;
using CancelFlag = std::atomic<bool>;

class RunMemory;

// What every search works with: the run's counters, the cancel flag, where
// progress lines go, the most rows it may find (0: no cap), and the memory
// its rows may take (none: not counted).
struct SearchEnv {
  RunStats& stats;
  const CancelFlag& cancel;
  const ProgressFn& progress;
  std::uint64_t result_cap = 0;
  RunMemory* memory = nullptr;
};

struct SearchOutcome {
  Rows rows;
  bool cancelled = false;
  // Rows made on the search's threads instead, in order, when its caller
  // asked for that (then `rows` is empty).
  std::vector<MadePiece> made;
};
using SearchAnswer = std::expected<SearchOutcome, std::string>;

inline bool is_cancelled(const CancelFlag& c) { return c.load(std::memory_order_relaxed); }

}  // namespace regex_analysis::engine
