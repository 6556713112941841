// The pattern filters of the table view over the column store: a column of
// few texts matches each distinct text once and tests the cells' codes,
// another matches its cells on all cores.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "regex/regex.hpp"
#include "regex_analysis/model/node_rows.hpp"

namespace regex_analysis::tables {

struct PatternFilter {
  std::string_view capture_ref;
  const regex::Regex* pattern = nullptr;  // absent: it did not compile, and hides every row
};

// Keeps the positions of `kept` (ascending) whose cells match every filter,
// the filters tested in order for each row. A filter on which the engine
// gave up hides the row; `error` takes the engine's text of the first
// position whose first failing filter was one, unless it holds one already.
void keep_pattern_matches(std::vector<std::uint64_t>& kept, const model::NodeRows& rows,
                          const std::vector<PatternFilter>& filters, std::string& error);

}  // namespace regex_analysis::tables
