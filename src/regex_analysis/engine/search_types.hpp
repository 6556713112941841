// Types shared by the engine's searches and filters: the progress callback,
// the cancel flag, and the answer of a search (rows and whether the cancel
// flag stopped it).
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "regex_analysis/engine/run_stats.hpp"
#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/rg_search/piece_maker.hpp"

namespace regex_analysis::executor {

using model::ResultLine;
using Rows = std::vector<ResultLine>;
using ProgressFn = std::function<void(std::string)>;
using CancelFlag = std::atomic<bool>;

struct SearchOutcome {
  Rows rows;
  bool cancelled = false;
  // Rows made on the search's threads instead, in order, when its caller
  // asked for that (then `rows` is empty).
  std::vector<rg_search::MadePiece> made;
};
using SearchAnswer = std::expected<SearchOutcome, std::string>;

inline bool is_cancelled(const CancelFlag& c) { return c.load(std::memory_order_relaxed); }

}  // namespace regex_analysis::executor
