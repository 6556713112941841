// What a search hands on, collected into one list: the answer of the list
// forms of the searches that hand their rows on a batch at a time.
#pragma once

#include <utility>
#include <vector>

#include "line_search/join_parts.hpp"
#include "regex_analysis/engine/line_file_search.hpp"
#include "regex_analysis/engine/search_types.hpp"

namespace regex_analysis::engine {

// How a search that handed its rows on ended: whether the cancel flag, or
// the sink, stopped it. The error is the search's own.
using SinkAnswer = std::expected<bool, std::string>;

// The batches a search hands on, joined into its answer.
struct Collected {
  std::vector<Rows> batches;
  RowSink sink() {
    return [this](Rows&& rows) {
      if (!rows.empty()) batches.push_back(std::move(rows));
      return true;
    };
  }
  SearchAnswer answer(SinkAnswer ended) {
    if (!ended) return std::unexpected(ended.error());
    return SearchOutcome{line_search::join_parts(batches), *ended};
  }
};

}  // namespace regex_analysis::engine
