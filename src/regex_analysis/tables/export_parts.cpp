#include "regex_analysis/tables/export_parts.hpp"

#include <memory>

namespace regex_analysis::tables {

namespace {

// The ranges of at least `min_rows` that the indexes `span` of `positions`
// (all of them when the span is empty) are rendered in, and for each
// whether no row of the export comes before its rows.
struct PartPlan {
  std::vector<RowRange> ranges;
  std::vector<std::uint8_t> first;  // by range
  bool first_after = true;          // whether no row comes before the next span
};

PartPlan plan_parts(const ExportPositions& positions, bool first, RowRange span, std::uint64_t min_rows) {
  if (span.to == span.from) span = {0, positions.count()};
  PartPlan plan{split_rows(span.to - span.from, min_rows), {}, first};
  for (RowRange& r : plan.ranges) r = {r.from + span.from, r.to + span.from};
  // Whether each range has a row of its own, to know which range holds
  // the export's first row.
  std::vector<std::uint8_t> has_row(plan.ranges.size());
  if (first)
    for_each_row_range(plan.ranges, [&](std::size_t part, RowRange r) {
      for (std::uint64_t k = r.from; k < r.to && !has_row[part]; ++k) has_row[part] = positions.at(k) != ExportPositions::kSkip;
    });
  plan.first.resize(plan.ranges.size());
  for (std::size_t part = 0; part < plan.ranges.size(); ++part) {
    plan.first[part] = plan.first_after;
    if (has_row[part]) plan.first_after = false;
  }
  return plan;
}

}  // namespace

bool render_in_parts(const ExportPositions& positions, bool first, TextBlocks& plain, TextBlocks& html,
                     const PartRenderer& render, RowRange span, std::uint64_t min_rows) {
  const PartPlan plan = plan_parts(positions, first, span, min_rows);
  std::vector<std::unique_ptr<ExportPart>> parts(plan.ranges.size());
  for (std::size_t part = 0; part < parts.size(); ++part) {
    parts[part] = std::make_unique<ExportPart>();
    parts[part]->first = plan.first[part];
  }
  for_each_row_range(plan.ranges, [&](std::size_t part, RowRange r) { render(positions, r, *parts[part]); });
  for (auto& part : parts) {
    plain.append(std::move(part->plain));
    html.append(std::move(part->html));
  }
  return plan.first_after;
}

std::vector<std::string> render_escaped_in_parts(const ExportPositions& positions, bool& first,
                                                 const PartRenderer& render, RowRange span, std::uint64_t min_rows,
                                                 double bytes_per_row, std::vector<std::string>* spare) {
  const PartPlan plan = plan_parts(positions, first, span, min_rows);
  std::vector<std::string> out(plan.ranges.size());
  for (std::size_t i = 0; spare && i < out.size() && i < spare->size(); ++i) {
    out[i] = std::move((*spare)[i]);
    out[i].clear();
  }
  for_each_row_range(plan.ranges, [&](std::size_t part, RowRange r) {
    // Written on this thread's own string: the strings side by side in
    // `out` share cache lines, and every append writes a length.
    std::string escaped = std::move(out[part]);
    escaped.reserve(static_cast<std::size_t>(static_cast<double>(r.to - r.from) * bytes_per_row) + 64);
    {
      ExportPart into(escaped);
      into.first = plan.first[part];
      render(positions, r, into);
      into.plain.end_escaped();
    }
    out[part] = std::move(escaped);
  });
  first = plan.first_after;
  return out;
}

}  // namespace regex_analysis::tables
