// A result row's text cut into spans by its decorations, for every road that
// styles rows (HTML reports, PDF documents): decorations sorted by start,
// overlapping ones merged, offsets cut at the text's end and moved back to
// a character boundary; spans between them carry no style.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "regex_analysis/model/result_line.hpp"

namespace regex_analysis::reports {

struct DecoratedSpan {
  std::size_t begin = 0;  // byte offsets into the row's displayText
  std::size_t end = 0;
  std::optional<model::DecorationRange> style;  // absent: plain text
};

// The spans in text order, covering the whole text (none for an empty
// text). A decoration whose end lies before its start styles nothing; one
// that starts at or past the end of the text ends the styling.
std::vector<DecoratedSpan> decorated_spans(const model::ResultLine& row);

}  // namespace regex_analysis::reports
