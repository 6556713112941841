// For tests only: the cache key of a node's view order, so that a test can
// check that every setting the order depends on is part of it.
#pragma once

#include <cstdint>

#include "regex_analysis/tables/table_view.hpp"

namespace regex_analysis::tables {

std::uint64_t view_order_cache_key(const model::RegexNode& node);

}  // namespace regex_analysis::tables
