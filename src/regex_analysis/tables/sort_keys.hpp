// Typed sort keys of table cells: exact integers (decimal, hexadecimal and
// binary cells), finite floats and texts, with the order in which a table
// sorts them (numbers before texts in both directions).
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "regex_analysis/model/table_config.hpp"

namespace regex_analysis::tables {

// A signed integer of any size: 128-bit values inline, larger ones as a
// shared magnitude (32-bit limbs, least significant first) and a sign.
class SortInteger {
 public:
  SortInteger() = default;
  explicit SortInteger(__int128 v) : small_(v) {}
  static SortInteger from_magnitude(std::vector<std::uint32_t> limbs, bool negative);

  bool is_small() const { return !big_; }
  __int128 small() const { return small_; }
  bool negative() const { return big_ ? negative_ : small_ < 0; }
  // The nearest double; beyond the double range, an infinity of the sign.
  double to_double() const;
  std::strong_ordering compare(const SortInteger& other) const;
  bool operator==(const SortInteger& o) const { return compare(o) == 0; }

 private:
  std::vector<std::uint32_t> magnitude() const;
  __int128 small_ = 0;
  bool negative_ = false;
  std::shared_ptr<const std::vector<std::uint32_t>> big_;
};

using CellSortKey = std::variant<SortInteger, double, std::string>;

CellSortKey cell_sort_key(std::string_view cell, model::ColumnSortType type);

// The number a cell sorts as under `type`, or nothing when it sorts as its
// text (the cell itself, untrimmed): the number half of `cell_sort_key`.
using NumberSortKey = std::variant<SortInteger, double>;
std::optional<NumberSortKey> cell_number_key(std::string_view cell, model::ColumnSortType type);

// A hexadecimal (16) or binary (2) cell, already trimmed, with its two
// accepted prefixes.
std::optional<SortInteger> parse_radix_cell(std::string_view text, unsigned radix,
                                            std::string_view prefix1, std::string_view prefix2);

// Less, equal or greater; descending reverses the order among numbers and
// among texts, while numbers stay before texts.
std::weak_ordering compare_sort_keys(const CellSortKey& a, const CellSortKey& b, bool descending);

}  // namespace regex_analysis::tables
