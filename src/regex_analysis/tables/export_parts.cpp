#include "regex_analysis/tables/export_parts.hpp"

#include <memory>

namespace regex_analysis::tables {

bool render_in_parts(const ExportPositions& positions, bool first, TextBlocks& plain, TextBlocks& html,
                     const PartRenderer& render, RowRange span) {
  if (span.to == span.from) span = {0, positions.count()};
  auto ranges = split_rows(span.to - span.from);
  for (RowRange& r : ranges) r = {r.from + span.from, r.to + span.from};
  // Whether each range has a row of its own, to know which range holds
  // the export's first row.
  std::vector<std::uint8_t> has_row(ranges.size());
  if (first)
    for_each_row_range(ranges, [&](std::size_t part, RowRange r) {
      for (std::uint64_t k = r.from; k < r.to && !has_row[part]; ++k) has_row[part] = positions.at(k) != ExportPositions::kSkip;
    });
  std::vector<std::unique_ptr<ExportPart>> parts(ranges.size());
  for (std::size_t part = 0; part < ranges.size(); ++part) {
    parts[part] = std::make_unique<ExportPart>();
    parts[part]->first = first;
    if (has_row[part]) first = false;
  }
  for_each_row_range(ranges, [&](std::size_t part, RowRange r) { render(positions, r, *parts[part]); });
  for (auto& part : parts) {
    plain.append(std::move(part->plain));
    html.append(std::move(part->html));
  }
  return first;
}

}  // namespace regex_analysis::tables
