// Searches of the log itself by top-level nodes: the dispatch by search
// type and the in-process scan of an indexed file with the built-in engine
// on all cores (the searches of the log's lines in order are in
// log_lines_search). Each hands its rows on in file order a batch at a
// time, so that its caller never needs to hold them all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/engine/line_file_search.hpp"
#include "regex_analysis/engine/log_lines_search.hpp"
#include "regex_analysis/engine/row_matchers.hpp"
#include "regex_analysis/engine/search_types.hpp"
#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/model/node_types.hpp"

namespace regex_analysis::engine {

// The line searcher reads the buffer's own file when it has one on disk
// with its lines indexed (and there `out.lines` and `out.made` may take
// the rows); otherwise its lines are matched one by one.
SinkAnswer search_root_file_into(std::string_view pattern, model::SearchType search_type, TextBuffer& buffer,
                                 const SearchEnv& env, const SearchOut& out);
// The same with every row in one list.
SearchAnswer search_root_file(std::string_view pattern, model::SearchType search_type, TextBuffer& buffer,
                              const SearchEnv& env);

}  // namespace regex_analysis::engine
