// Per capture key, the longest value (in Unicode characters) that the key
// takes in a node's rows; the interface sizes table columns by it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "regex_analysis/model/result_line.hpp"

namespace regex_analysis::engine {

std::map<std::string, std::string> compute_capture_max_text(const std::vector<model::ResultLine>& rows);

}  // namespace regex_analysis::engine
