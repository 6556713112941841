// Orders the top-level branches of a root run in layers by the global
// variables they assign and read: a branch runs after every branch whose
// globals it reads, unless a user default covers the read.
#pragma once

#include <expected>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "regex_analysis/expressions/run_vars.hpp"

namespace regex_analysis::engine {

struct BranchIo {
  std::set<std::string> reads;
  std::set<std::string> writes;
};

using Layers = std::vector<std::vector<std::string>>;

// `branches` in the order of the root's children; `io` holds an entry for each.
std::expected<Layers, std::string> plan_branch_layers(const std::vector<std::string>& branches,
                                                      const std::map<std::string, BranchIo>& io,
                                                      const expressions::VarMap& user_defaults);

}  // namespace regex_analysis::engine
