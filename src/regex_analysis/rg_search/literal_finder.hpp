// The literal finder of the line searchers, under the names the root file
// searches use.
#pragma once

#include "line_search/literal_finder.hpp"

namespace regex_analysis::rg_search {
using line_search::count_byte;
using line_search::LiteralFinder;
}  // namespace regex_analysis::rg_search
