/*
 * Finds how far a numbered family of capture names reaches by feeding rows to one climber, which
 * keeps its maximum from row to row. Rows in memory and spilled rows take separate loops, and both
 * stop as soon as the cap is reached.
 */
#include "regex_analysis/tables/range_max_n.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "regex_analysis/spill/spill_reader.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

// Climbs from `max` + 1 while the row holds a name for the next number.
class MaxNClimber {
 public:
  // The prefix and suffixes are held by reference and must outlive the climber.
  MaxNClimber(const std::string& prefix, const std::vector<std::string>& suffixes, std::uint64_t cap)
      : prefix_(prefix), suffixes_(suffixes), cap_(cap) {}

  bool done() const { return max_ >= cap_; }
  std::uint64_t max() const { return max_; }

  // Row order matters: at maximum 2, a row holding only number 4 changes nothing, while one
  // holding 3 and 4 raises it to 4.
  void visit(const ResultLine& row) {
    if (row.scopedCaptures.empty()) return;
    while (max_ < cap_ && holds(row, max_ + 1)) ++max_;
  }

 private:
  bool holds(const ResultLine& row, std::uint64_t n) {
    for (const auto& suffix : suffixes_) {
      key_.clear();
      fmt::format_to(std::back_inserter(key_), "{}{}{}", prefix_, n, suffix);
      if (row.scopedCaptures.contains(key_)) return true;
    }
    return false;
  }

  const std::string& prefix_;
  const std::vector<std::string>& suffixes_;
  std::uint64_t cap_;
  std::uint64_t max_ = 0;
  std::string key_;
};

}  // namespace

std::expected<std::uint64_t, std::string> find_range_column_max_n(
    const RegexNode& node, const std::string& prefix, const std::vector<std::string>& suffixes,
    std::uint64_t max_stated) {
  MaxNClimber climb(prefix, suffixes, std::min(max_stated, kRangeMaxNCap));
  // A stated maximum of 0 is answered before any row is read or file opened.
  if (climb.done()) return std::uint64_t{0};
  if (!node.spill) {
    for (const auto& row : node.rows()) {
      climb.visit(row);
      if (climb.done()) break;
    }
    return climb.max();
  }
  auto fd = spill::open_rows(node.spill->rows_file);
  if (!fd) return std::unexpected(fd.error());
  auto read = spill::for_each_row(std::move(*fd), [&](ResultLine&& row) {
    climb.visit(row);
    // False ends the read early.
    return !climb.done();
  });
  if (!read) return std::unexpected(read.error());
  return climb.max();
}

}  // namespace regex_analysis::tables
