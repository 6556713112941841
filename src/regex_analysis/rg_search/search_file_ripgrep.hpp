// The line-oriented root search of a log file: every line that matches one
// pattern becomes a result row with its captures, with the built-in engine
// (`search_file_ripgrep`) or PCRE2 (`search_file_ripgrep_pcre2`). A search
// stops early only for the run's cancel flag or its result cap.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/rg_search/capture_sink.hpp"

namespace regex_analysis::rg_search {

// (rows in file order, number of matching lines), or the error text.
using MatchingRows = std::expected<std::pair<std::vector<model::ResultLine>, std::uint64_t>, std::string>;

MatchingRows search_file_ripgrep(const std::string& path, std::string_view pattern, SearchControl control = {});
MatchingRows search_file_ripgrep_pcre2(const std::string& path, std::string_view pattern,
                                       SearchControl control = {});

}  // namespace regex_analysis::rg_search
