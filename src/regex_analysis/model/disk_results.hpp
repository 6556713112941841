// The handle of a spilled result set: the rows file, its offset index, an
// optional view order and the row count. A node owns the handle, not the
// files; copies name the same files and dropping a handle deletes nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "regex_analysis/model/derived_values.hpp"

namespace regex_analysis::model {

struct DiskResults {
  std::filesystem::path rows_file;
  std::filesystem::path index_file;
  // Storage positions in the order the node's views show them; absent means
  // storage order.
  std::optional<std::vector<std::uint64_t>> view_order;
  std::uint64_t total_rows = 0;
  // Typed columns read from the files on first use; a copy of the handle,
  // or a handle given other files, starts without them.
  DerivedValues derived;

  // Storage positions of at most `count` view positions from `start` on;
  // asking past the end gives a shorter or empty list.
  std::vector<std::uint64_t> view_indices_for_range(std::uint64_t start,
                                                    std::uint64_t count) const;

  // Number of view positions: the view order's length, else total_rows.
  std::uint64_t view_length() const {
    return view_order ? view_order->size() : total_rows;
  }

  bool operator==(const DiskResults&) const = default;
};

}  // namespace regex_analysis::model
