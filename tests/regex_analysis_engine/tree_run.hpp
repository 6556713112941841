// Builders and a runner shared by the engine tests that run whole trees over
// a log: a node added under a parent, a node's rows wherever they are kept
// (its store or its spill file), a run with every progress line collected,
// and the part size and thread cap of split searches set for one scope.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "file_model/split_parts.hpp"
#include "regex_analysis/engine/executor.hpp"
#include "regex_analysis/spill/spill_reader.hpp"

namespace engine_test {

inline regex_analysis::model::RegexNode& add(regex_analysis::model::RegexTree& tree, const std::string& id,
                                             const std::string& parent, const std::string& pattern,
                                             regex_analysis::model::SearchType type, const std::string& tmpl = "") {
  auto n = regex_analysis::model::RegexNode::make(id, parent);
  n.searchPattern = pattern;
  n.replacePattern = tmpl;
  n.searchType = type;
  tree.node(parent)->children.push_back(id);
  tree.nodes.put(id, std::move(n));
  return *tree.node(id);
}

inline regex_analysis::engine::Rows rows_of(const regex_analysis::model::RegexTree& t, const std::string& id) {
  const auto& n = *t.node(id);
  if (!n.spill) return n.rows().to_vector();
  auto back = regex_analysis::spill::load_fully(n.spill->rows_file);
  if (!back) throw std::runtime_error(back.error());
  return std::move(*back);
}

struct Ran {
  std::expected<regex_analysis::engine::RunStats, std::string> stats;
  std::vector<std::string> progress;
};

// Runs the tree from its root with a result cap; `cancel_at` sees each
// progress line and cancels the run when it answers true.
inline Ran run(regex_analysis::model::RegexTree& tree, file_model::buffer_trait::TextBuffer& buf, std::uint64_t cap,
               const std::function<bool(const std::string&)>& cancel_at = {}) {
  Ran r;
  std::atomic<bool> cancel{false};
  regex_analysis::spill::LaunchLocks locks;
  r.stats = regex_analysis::engine::run_from_node(tree, "root", buf, std::nullopt, cancel,
                                                    [&](std::string s) {
                                                      if (cancel_at && cancel_at(s)) cancel = true;
                                                      r.progress.push_back(std::move(s));
                                                    },
                                                    {.max_workers = 1, .result_cap = cap, .launch_locks = &locks});
  return r;
}

// The thread cap (none: all cores) and smallest part of split searches for
// one scope.
struct SplitLimits {
  SplitLimits(std::optional<std::size_t> threads, std::uint64_t part_bytes) {
    file_model::split_parts::set_thread_cap(threads);
    file_model::split_parts::set_min_part_bytes(part_bytes);
  }
  ~SplitLimits() {
    file_model::split_parts::set_thread_cap(std::nullopt);
    file_model::split_parts::set_min_part_bytes(file_model::split_parts::kMinPartBytes);
  }
};

}  // namespace engine_test
