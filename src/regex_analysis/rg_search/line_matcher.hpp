// The matcher interface of the line searchers, under the names the ripGrep
// search types use.
#pragma once

#include "line_search/line_matcher.hpp"

namespace regex_analysis::rg_search {
using line_search::LineMatcher;
}  // namespace regex_analysis::rg_search
