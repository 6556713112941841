// The line-oriented root search of a log file: every line that matches one
// pattern becomes a result row with its captures, with the built-in engine
// (`search_file_ripgrep`) or PCRE2 (`search_file_ripgrep_pcre2`). A search
// stops early only for the run's cancel flag or its result cap.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_model/line_index.hpp"
#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/rg_search/capture_sink.hpp"
#include "regex_analysis/rg_search/piece_maker.hpp"

namespace regex_analysis::rg_search {

// (rows in file order, number of matching lines), or the error text.
using MatchingRows = std::expected<std::pair<std::vector<model::ResultLine>, std::uint64_t>, std::string>;

// Where a search hands its rows, in file order, a batch at a time; false
// stops the search.
using RowsSink = std::function<bool(std::vector<model::ResultLine>&& rows)>;
struct SearchCount {
  std::uint64_t matches = 0;  // matching lines seen
  std::uint64_t rows = 0;     // rows handed on
};

MatchingRows search_file_ripgrep(const std::string& path, std::string_view pattern, SearchControl control = {});
MatchingRows search_file_ripgrep_pcre2(const std::string& path, std::string_view pattern,
                                       SearchControl control = {});
// Either of them (PCRE2 with `pcre2`) with the file's line index: a file
// without a byte-order mark is split into parts at line starts, searched
// at once and joined in file order; the rows are the same.
MatchingRows search_file_split(const std::string& path, std::string_view pattern, bool pcre2, SearchControl control,
                               const file_model::line_index::LineIndex& index);

// The same searches handing their rows on instead: with the index, the
// file's pieces are searched at once and handed on in file order, never
// more than a few pieces held.
std::expected<SearchCount, std::string> search_file_into(const std::string& path, std::string_view pattern,
                                                         bool pcre2, SearchControl control, const RowsSink& out);
// Given `lines`, a pattern that names no group hands its rows to it as line
// pieces instead of to `out`. Otherwise, given `made` and no cap, each
// piece's rows are made on the thread that found them and handed to `made`
// instead of to `out`.
using LinesSink = std::function<bool(model::LinePiece&& piece)>;
std::expected<SearchCount, std::string> search_file_streamed(const std::string& path, std::string_view pattern,
                                                             bool pcre2, SearchControl control,
                                                             const file_model::line_index::LineIndex& index,
                                                             const RowsSink& out, const LinesSink* lines = nullptr,
                                                             const MadeOut* made = nullptr);

}  // namespace regex_analysis::rg_search
