// The sink of the root file searches: turns every matching line into a
// result row with its capture values, taken from the searching engine's own
// match on the row's text. It stops the search when the run is cancelled
// or the result cap is reached.
#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "regex/captures.hpp"
#include "file_model/line_index.hpp"
#include "line_search/block_scanner.hpp"
#include "regex_analysis/model/capture_schema.hpp"
#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/model/result_line.hpp"
#include "line_search/line_matcher.hpp"

namespace regex_analysis::engine {

using line_search::LineMatcher;
using line_search::MatchSink;

// What may end a search early: the run's cancel flag (only read) and a
// cap on the rows (0 = none).
struct SearchControl {
  const std::atomic<bool>* cancel = nullptr;
  std::uint64_t max_results = 0;
};

class CaptureSink final : public MatchSink {
 public:
  CaptureSink(std::string pattern, model::capture_helpers::CaptureSchema schema, LineMatcher& matcher,
              SearchControl control);

  bool on_match(std::string_view line, std::uint64_t line_number) override;
  // A pattern with groups is matched once on a candidate line whose text is
  // its bytes: looking for the groups tells whether it matches. That pays
  // while most candidates match; once most of the first ones did not, the
  // block search and the line test sort them again.
  bool checks_candidates() const override {
    return matcher_.capture_names().size() > 1 &&
           (candidates_ < kCandidateTrial || 2 * candidates_taken_ >= candidates_);
  }
  Candidate on_candidate(std::string_view line, std::uint64_t line_number) override;
  bool keep_going() override;
  void on_block(std::uint64_t bytes_before) override { bytes_before_ = bytes_before; }
  // The size of the searched file, to size the row list from the share of
  // matches seen so far.
  void set_size_hint(std::uint64_t bytes) { size_hint_ = bytes; }
  // From now on the matching lines of the file indexed by `index` become
  // line rows in `line_rows` instead of rows (the pattern names no group).
  void keep_lines(const file_model::line_index::LineIndex& index) { lines_of_ = &index; }

  std::vector<model::ResultLine> rows;
  // With it set, the rows are handed to it PieceMaker::kRowsAtOnce at a
  // time as they are found (it leaves `rows` empty), while they are still
  // in cache.
  std::function<void(std::vector<model::ResultLine>&)> take_rows;
  model::LinePiece line_rows;
  std::string pattern;
  model::capture_helpers::CaptureSchema schema;
  std::uint64_t match_count = 0;
  // A matcher failure while taking captures; the search fails with it.
  std::optional<std::string> error;

 private:
  bool cancelled() const { return control_.cancel && control_.cancel->load(std::memory_order_relaxed); }
  std::size_t found() const { return rows.size() + line_rows.size(); }
  void grow_rows();
  // The row of a matching line; with `checked` false the line is matched
  // here (its groups looked for on its text, or else the line tested).
  Candidate take(std::string_view line, std::uint64_t line_number, bool checked);
  Candidate add_line(std::uint64_t line_number, std::string_view stripped, bool unrepaired, bool own_text,
                     bool checked);
  static constexpr std::uint64_t kCandidateTrial = 1024;
  std::uint64_t candidates_ = 0, candidates_taken_ = 0;  // handed to `on_candidate`, and those that matched
  const file_model::line_index::LineIndex* lines_of_ = nullptr;
  std::string repaired_;
  LineMatcher& matcher_;
  SearchControl control_;
  std::uint64_t bytes_before_ = 0;
  std::uint64_t size_hint_ = 0;
  regex::Captures caps_;
};

}  // namespace regex_analysis::engine
