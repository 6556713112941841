#include "regex_analysis/tables/spilled_sort_column.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/spill/record_parts.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/table_cell.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

// Distinct texts a part of a sorted column may hold before the column is
// left to the sort over whole rows.
constexpr std::size_t kMaxPartTexts = std::size_t{1} << 20;

// Whether a part's records are all written as the writer writes them, and
// whether one is too long for its size to be kept.
struct alignas(64) PartForm {
  bool canonical = true;
  bool long_record = false;
};

}  // namespace

std::expected<std::shared_ptr<SpilledSortColumn>, std::string> spilled_sort_column(const DiskResults& spill,
                                                                                 const TableColumnSpec& column) {
  const std::uint64_t n = spill.total_rows;
  const auto parts = spill::record_parts(n, min_range_rows());
  SortColumnBuilder builder(n, parts.size(), column.sortType.value_or(ColumnSortType::string), kMaxPartTexts);
  std::vector<PartForm> forms(parts.size());
  std::vector<std::uint32_t> sizes(n);
  const CellReader cell(column.captureRef);
  auto read = spill::for_each_record_in_parts(
      spill, parts, [&](std::size_t part, std::uint64_t i, std::string_view line, ResultLine&& row) {
        // The reader checked the line for UTF-8.
        PartForm& f = forms[part];
        if (f.canonical) f.canonical = model::is_written_form(line, row);
        if (line.size() < UINT32_MAX)
          sizes[i] = static_cast<std::uint32_t>(line.size());
        else
          f.long_record = true;
        if (builder.taking(part)) builder.add(part, i, cell.read(row));
      });
  if (!read) return std::unexpected(read.error());
  if (!*read) return nullptr;
  std::vector<RowRange> ranges;
  for (const auto& p : parts) ranges.push_back({p.from, p.to});
  auto out = std::make_shared<SpilledSortColumn>();
  out->keys = builder.finish(ranges);
  out->sizes = std::move(sizes);
  for (const auto& f : forms) {
    out->canonical = out->canonical && f.canonical;
    out->long_record = out->long_record || f.long_record;
  }
  return out;
}

}  // namespace regex_analysis::tables
