// Range columns: one column spec such as "[ev1_time; ev1_name .. ev8_time]"
// that stands for a numbered family of scoped capture names and expands
// into one column per level and part, headed by an optional template.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/model/table_config.hpp"

namespace regex_analysis::tables {

struct RangeSpec {
  std::vector<std::pair<std::string, std::string>> parts;  // (prefix, suffix)
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  bool operator==(const RangeSpec&) const = default;
};

// Most levels a range column expands to when there are no rows to count
// them from: the stated last level may be any number.
inline constexpr std::uint64_t kMaxRangeLevelsWithoutRows = 256;

std::optional<RangeSpec> parse_range_spec(std::string_view text);
std::optional<std::vector<std::string>> parse_header_template(std::string_view text);

// The columns with every range column replaced by its expansion. Refers to
// the caller's list itself, without a copy, when it holds no range column.
class ExpandedColumns {
 public:
  static ExpandedColumns same(const std::vector<model::TableColumnSpec>& input) {
    return ExpandedColumns(&input, {});
  }
  static ExpandedColumns owned(std::vector<model::TableColumnSpec> list) {
    return ExpandedColumns(nullptr, std::move(list));
  }
  ExpandedColumns(ExpandedColumns&& o) noexcept
      : own_(std::move(o.own_)), list_(o.list_) {}
  ExpandedColumns(const ExpandedColumns&) = delete;

  const std::vector<model::TableColumnSpec>& columns() const { return list_ ? *list_ : own_; }
  bool is_input() const { return list_ != nullptr; }
  std::size_t size() const { return columns().size(); }
  const model::TableColumnSpec& operator[](std::size_t i) const { return columns()[i]; }
  auto begin() const { return columns().begin(); }
  auto end() const { return columns().end(); }

 private:
  ExpandedColumns(const std::vector<model::TableColumnSpec>* input,
                  std::vector<model::TableColumnSpec> own)
      : own_(std::move(own)), list_(input) {}
  std::vector<model::TableColumnSpec> own_;
  const std::vector<model::TableColumnSpec>* list_;
};

ExpandedColumns expand_table_columns(const std::vector<model::TableColumnSpec>& columns,
                                     const std::vector<model::ResultLine>& rows);
// The same over the rows a node holds.
ExpandedColumns expand_stored_columns(const std::vector<model::TableColumnSpec>& columns,
                                      const model::NodeRows& rows);

}  // namespace regex_analysis::tables
