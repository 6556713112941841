// For tests only: how many patterns the condition cache holds, so that a
// test can check its bound.
#pragma once

#include <cstddef>

namespace regex_analysis::actions {

std::size_t condition_cache_size();

}  // namespace regex_analysis::actions
