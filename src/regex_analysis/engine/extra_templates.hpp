// A node's extra replacement templates: each row yields one row per template
// (rows of a multi-pattern search take the one template of their scope
// letter); "$$empty$$" forces an empty line, a blank result yields none.
#pragma once

#include <string>
#include <vector>

#include "regex_analysis/model/result_line.hpp"

namespace regex_analysis::engine {

inline constexpr const char* kForcedBlankMarker = "$$empty$$";

std::vector<model::ResultLine> apply_extra_templates(std::vector<model::ResultLine> rows, const std::string& primary,
                                                     const std::vector<std::string>& extras);

}  // namespace regex_analysis::engine
