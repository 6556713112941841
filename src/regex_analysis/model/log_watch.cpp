/*
 * Records the read count of each distinct log behind a tree's rows and later asks a log whether it
 * changed only if its count has moved, so a log unread since skips that check.
 */
#include "regex_analysis/model/log_watch.hpp"

#include <algorithm>

#include "regex_analysis/model/regex_tree.hpp"

namespace regex_analysis::model {

LogWatch::LogWatch(const RegexTree& tree) {
  for (const auto& [id, node] : tree.nodes) {
    const auto& log = node.rows().log();
    if (!log) continue;
    const bool seen = std::any_of(logs_.begin(), logs_.end(), [&](const auto& l) { return l.first == log; });
    if (!seen) logs_.emplace_back(log, log->reads());
  }
}

std::expected<void, std::string> LogWatch::check() const {
  for (const auto& [log, reads] : logs_)
    if (log->reads() != reads)
      if (auto unchanged = log->check_unchanged(); !unchanged) return unchanged;
  return {};
}

}  // namespace regex_analysis::model
