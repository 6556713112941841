// The line-oriented search of a log file by the ripGrep search types: every
// line that matches one pattern becomes a result row with its captures,
// with the built-in engine or PCRE2, the file's pieces searched on all
// cores by the line searcher and handed on in file order. A search stops
// early only for the run's cancel flag or its result cap.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_model/line_index.hpp"
#include "regex_analysis/engine/capture_sink.hpp"
#include "regex_analysis/engine/piece_maker.hpp"
#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/model/result_line.hpp"

namespace regex_analysis::engine {

// (rows in file order, number of matching lines), or the error text.
using MatchingRows = std::expected<std::pair<std::vector<model::ResultLine>, std::uint64_t>, std::string>;

// Where a search hands its rows, in file order, a batch at a time (every
// row of one line in one batch); false stops the search.
using RowSink = std::function<bool(std::vector<model::ResultLine>&& rows)>;
// Where a search hands pieces of rows that are its lines as found, in file
// order; false stops the search.
using LinesSink = std::function<bool(model::LinePiece&& piece)>;

struct SearchCount {
  std::uint64_t matches = 0;  // matching lines seen
  std::uint64_t rows = 0;     // rows handed on
};

// What one search looks for, where.
struct LineFileSearch {
  std::string path;
  std::string_view pattern;
  bool pcre2 = false;  // PCRE2 instead of the built-in engine
  SearchControl control;
  // The file's line index; a file without one is indexed first.
  const file_model::line_index::LineIndex* index = nullptr;
};

// Where it hands its rows. Given `lines`, a pattern that names no group
// hands them to it as line pieces instead of to `rows`. Otherwise, given
// `made` and no cap, each piece's rows are made on the thread that found
// them and handed to `made` instead of to `rows`.
struct SearchOut {
  const RowSink& rows;
  const LinesSink* lines = nullptr;
  const MadeOut* made = nullptr;
};

std::expected<SearchCount, std::string> search_line_file(const LineFileSearch& what, const SearchOut& out);

// The rows of a search without an index in one list, with the built-in
// engine or PCRE2.
MatchingRows search_file_ripgrep(const std::string& path, std::string_view pattern, SearchControl control = {});
MatchingRows search_file_ripgrep_pcre2(const std::string& path, std::string_view pattern,
                                       SearchControl control = {});

}  // namespace regex_analysis::engine
