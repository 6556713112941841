// Searches of a log's lines in order, one line after another on the line
// searcher: the default type under a result cap (or over a buffer that is
// not an indexed file), loading a range of lines as rows, and a range,
// window or several patterns searched row by row. Each hands its rows on
// in file order a chunk at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/engine/collected_rows.hpp"
#include "regex_analysis/engine/line_file_search.hpp"
#include "regex_analysis/engine/log_line_stream.hpp"
#include "regex_analysis/engine/search_types.hpp"
#include "regex_analysis/model/node_types.hpp"

namespace regex_analysis::engine {

inline constexpr std::uint64_t kRootChunkLines = 5000;

// The default type line by line (a memory buffer, or a result cap).
SinkAnswer search_file_buffered_into(std::string_view pattern, TextBuffer& buffer, const SearchEnv& env,
                                     const RowSink& sink);
SearchAnswer search_file_buffered(std::string_view pattern, TextBuffer& buffer, const SearchEnv& env);

// Lines `first_line` to `last_line`, both counted from 1 and inclusive.
std::expected<Rows, std::string> load_file_lines_as_results(TextBuffer& buffer, std::optional<std::uint64_t> first_line,
                                                           std::optional<std::uint64_t> last_line);

// The log's lines `first_line` to `last_line` (counted from 1, inclusive),
// narrowed by the window when there is one, searched row by row as if they
// had been loaded as rows. With `constrained` it first sends
// "Searching {} constrained lines for node '{}'".
struct LogLinesSearch {
  // One pattern, or several (each under its scope letter) with `multi`.
  std::vector<std::string> patterns;
  bool multi = false;
  std::optional<std::uint64_t> first_line;
  std::optional<std::uint64_t> last_line;
  const model::NodeWindow* window = nullptr;
  bool constrained = false;
  std::string node_id;
};
SinkAnswer search_log_lines_into(TextBuffer& buffer, const LogLinesSearch& what, const SearchEnv& env,
                                 const RowSink& sink);
SearchAnswer search_log_lines(TextBuffer& buffer, const LogLinesSearch& what, const SearchEnv& env);

}  // namespace regex_analysis::engine
