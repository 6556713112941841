// The required literal of a pattern, under the names the root file searches
// use.
#pragma once

#include "line_search/required_literal.hpp"

namespace regex_analysis::rg_search {
using line_search::kMinRequiredLiteral;
using line_search::required_literal;
}  // namespace regex_analysis::rg_search
