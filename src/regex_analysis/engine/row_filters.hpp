// Narrowing and widening a node's rows: the line range (compared with the
// rows' 0-based line numbers) and the context expansion that adds each result
// row's neighbours, as rows of their own or joined into the row's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/model/result_line.hpp"

namespace regex_analysis::engine {

using model::ResultLine;
using Rows = std::vector<ResultLine>;

Rows apply_range_filter(Rows rows, std::optional<std::uint64_t> start_line, std::optional<std::uint64_t> end_line);

class RunMemory;

struct ContextSettings {
  std::uint32_t lines_before = 0;
  std::uint32_t lines_after = 0;
  bool concatenate = false;
  std::string separator;
};

// Neighbours come from `source`, ordered by line number (then by position).
Rows apply_context_expansion(Rows rows, const Rows& source, const ContextSettings& context);

// The same with the order of `source` worked out once, for rows that come
// in pieces; `source` must outlive it. A node's store is read in place, its
// neighbours' texts only.
class ContextExpansion {
 public:
  ContextExpansion(const Rows& source, const ContextSettings& context);
  ContextExpansion(const model::NodeRows& source, const ContextSettings& context);
  // The rows made are counted against `memory` as they are made (see
  // RunMemory).
  Rows expand(Rows rows, RunMemory* memory = nullptr) const;

 private:
  std::size_t source_size() const { return list_ ? list_->size() : store_->size(); }
  std::uint64_t source_line(std::size_t p) const { return list_ ? (*list_)[p].lineNumber : store_->line_number(p); }
  void order_source();

  const Rows* list_ = nullptr;
  const model::NodeRows* store_ = nullptr;
  ContextSettings context_;
  // The source's positions by line number (then position); empty when the
  // source is in that order already.
  std::vector<std::pair<std::uint64_t, std::size_t>> index_;
};

// One neighbour: its line number and text.
struct SourceLine {
  std::uint64_t line_number = 0;
  std::string_view text;
};

// Where a row stands among copies of one line (the rows that several
// templates make of one match sit next to each other): copies share one set
// of separate context rows, before the first and after the last.
struct CopyPlace {
  bool after_a_copy = false;
  bool before_a_copy = false;
};
// The place of rows[i], read from the line numbers of its neighbours.
CopyPlace copy_place(const Rows& rows, std::size_t i);

// Appends the rows that `row` becomes with the given neighbours. Joined
// context keeps the row's colours, moved along with its text.
void emit_with_context(ResultLine row, const std::vector<SourceLine>& before, const std::vector<SourceLine>& after,
                       const ContextSettings& context, Rows& out, CopyPlace place = {});

}  // namespace regex_analysis::engine
