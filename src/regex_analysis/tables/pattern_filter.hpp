// The pattern filters of the table view over the column store: a column of
// few texts matches each distinct text once and tests the cells' codes,
// another matches its cells on all cores.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex/regex.hpp"
#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/tables/text_column.hpp"

namespace regex_analysis::tables {

struct PatternFilter {
  std::string_view capture_ref;
  const regex::Regex* pattern = nullptr;  // absent: it did not compile, and hides every row
};

// The filter as a mask of the codes of its column, each distinct text
// matched once, when the column is coded and the engine gave up on none
// of its texts (the row test then needs no more of the filter); `column`
// takes the column that the mask points into.
std::optional<CodeMask> pattern_code_mask(const model::NodeRows& rows, const PatternFilter& filter,
                                          std::shared_ptr<const TextColumn>& column);

// Keeps the positions of `kept` (ascending) whose cells match every filter,
// the filters tested in order for each row. A filter on which the engine
// gave up hides the row; `error` takes the engine's text of the first
// position whose first failing filter was one, unless it holds one already.
void keep_pattern_matches(std::vector<std::uint64_t>& kept, const model::NodeRows& rows,
                          const std::vector<PatternFilter>& filters, std::string& error);

// The same over every storage position of `rows`, without a list of them
// to start from.
std::vector<std::uint64_t> pattern_matches(const model::NodeRows& rows, const std::vector<PatternFilter>& filters,
                                           std::string& error);

}  // namespace regex_analysis::tables
