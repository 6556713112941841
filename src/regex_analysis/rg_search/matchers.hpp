// The matchers of both engines, under the names the ripGrep search types use.
#pragma once

#include "line_search/engine_matchers.hpp"
#include "regex_analysis/rg_search/line_matcher.hpp"

namespace regex_analysis::rg_search {
using line_search::BuiltinLineMatcher;
using line_search::pcre2_block_safe;
using line_search::Pcre2LineMatcher;
}  // namespace regex_analysis::rg_search
