// Searches of the log itself by top-level nodes: the dispatch by search
// type, the in-process scan with the built-in engine, loading a range of
// lines as rows, and the streamed search of a range, window or several
// patterns over the log's lines. Each hands its rows on in file order a
// batch at a time, so that its caller never needs to hold them all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/engine/line_file_search.hpp"
#include "regex_analysis/engine/log_line_stream.hpp"
#include "regex_analysis/engine/row_matchers.hpp"
#include "regex_analysis/engine/search_types.hpp"
#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/model/node_types.hpp"

namespace regex_analysis::engine {

inline constexpr std::uint64_t kRootChunkLines = 5000;

// How a search that handed its rows on ended: whether the cancel flag, or
// the sink, stopped it. The error is the search's own.
using SinkAnswer = std::expected<bool, std::string>;

// The line searcher reads the buffer's own file when it has one on disk
// with its lines indexed (and there `out.lines` and `out.made` may take
// the rows); otherwise its lines are matched one by one.
SinkAnswer search_root_file_into(std::string_view pattern, model::SearchType search_type, TextBuffer& buffer,
                                 const SearchEnv& env, const SearchOut& out);
// The same with every row in one list.
SearchAnswer search_root_file(std::string_view pattern, model::SearchType search_type, TextBuffer& buffer,
                              const SearchEnv& env);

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
