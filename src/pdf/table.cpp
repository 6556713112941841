/*
 * Widths are settled first, then rows are measured and drawn one at a time down the given area.
 * The state between calls is the index of the next row and that row's built cells, so render can
 * stop at a page's end, report more to come, and go on from there when called with the next area.
 * Each cell is measured at its column's width before it is drawn, since the tallest cell sets the
 * height of the whole row and of its frame.
 */
#include "pdf/table.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <fmt/format.h>

namespace pdf_builder {

namespace {

constexpr double kFrameWidthMm = 0.2;

}  // namespace

Table::Table(std::vector<double> weights, std::function<Cells()> make_header, std::size_t row_count,
             std::function<Cells(std::size_t)> make_row)
    : weights_(std::move(weights)),
      make_header_(std::move(make_header)),
      row_count_(row_count),
      make_row_(std::move(make_row)) {}

std::vector<double> share_column_widths(const std::vector<double>& weights, double width) {
  const std::size_t n = weights.size();
  std::vector<double> widths(n, 0);
  if (n == 0) return widths;
  // The sum decides for the whole table: all-zero weights count as 1 each, while a single zero
  // among positive weights stays 0 and ends up at the narrowest width.
  const bool equal = std::accumulate(weights.begin(), weights.end(), 0.0) <= 0;
  std::vector<bool> held(n, false);  // kept at the narrowest width
  // Each round holds the columns that fall below the narrowest width at
  // it; a held column stays held, so this ends within n rounds.
  for (;;) {
    // For weights 1, 1 and 98 on 100 mm the first round gives 1, 1 and 98 mm, so two columns are
    // held. The second round shares 100 - 6 = 94 mm over the weight 98 alone: 3, 3 and 94 mm.
    // Holding one column narrows the others, which is why the check is repeated.
    double free_width = width, free_weight = 0;
    std::size_t free_count = 0;
    for (std::size_t c = 0; c < n; ++c) {
      if (held[c]) {
        free_width -= kNarrowestColumnMm;
      } else {
        free_weight += equal ? 1.0 : weights[c];
        ++free_count;
      }
    }
    bool more = false;
    for (std::size_t c = 0; c < n; ++c) {
      if (held[c]) {
        widths[c] = kNarrowestColumnMm;
        continue;
      }
      const double w = equal ? 1.0 : weights[c];
      widths[c] = free_weight > 0 ? free_width * w / free_weight : free_width / static_cast<double>(free_count);
      if (widths[c] < kNarrowestColumnMm - 1e-9) {
        held[c] = true;
        more = true;
      }
    }
    if (!more) return widths;
  }
}

std::vector<double> Table::column_widths(double width) const { return share_column_widths(weights_, width); }

double Table::row_height(LayoutContext& ctx, Cells& cells, const std::vector<double>& widths) const {
  double h = 0;
  for (std::size_t c = 0; c < cells.size() && c < widths.size(); ++c)
    h = std::max(h, cells[c]->measure(ctx, widths[c]));
  return h;
}

// The lines take no room in the layout: row heights leave them out, and neighbouring rows draw
// their common edge twice at the same place.
void Table::frame(LayoutContext& ctx, double x, double y, const std::vector<double>& widths, double h) const {
  const CellColor black{0, 0, 0};
  double total = std::accumulate(widths.begin(), widths.end(), 0.0);
  ctx.line(x, y, x + total, y, black, kFrameWidthMm);
  ctx.line(x, y + h, x + total, y + h, black, kFrameWidthMm);
  double cx = x;
  ctx.line(cx, y, cx, y + h, black, kFrameWidthMm);
  for (double w : widths) {
    cx += w;
    ctx.line(cx, y, cx, y + h, black, kFrameWidthMm);
  }
}

double Table::measure(LayoutContext& ctx, double width_mm) {
  auto widths = column_widths(width_mm);
  auto header = make_header_();
  double h = row_height(ctx, header, widths);
  // Starts at the next row to lay out, so rows that were already placed no longer count.
  for (std::size_t i = next_row_; i < row_count_; ++i) {
    auto cells = make_row_(i);
    h += row_height(ctx, cells, widths);
  }
  return h;
}

RenderOutcome Table::render(LayoutContext& ctx, const Area& area) {
  // A finished table draws nothing more, not even its header. With no body rows next_row_ stays 0,
  // so such a table still gets its header.
  if (weights_.empty() || (next_row_ >= row_count_ && next_row_ > 0)) return RenderResult{};
  // At 190 mm this gives 63 columns. The small addend keeps a width that is an exact multiple from
  // losing a column to rounding.
  const std::size_t fit = static_cast<std::size_t>(std::floor(area.w / kNarrowestColumnMm + 1e-9));
  if (weights_.size() > fit)
    return std::unexpected(fmt::format(
        "a table of {} columns is too wide for the page: a column needs at least {} mm, and the {:.0f} mm "
        "of the page's width hold at most {}",
        weights_.size(), kNarrowestColumnMm, area.w, fit));
  auto widths = column_widths(area.w);
  const double bottom = area.y + area.h;
  double y = area.y;

  bool last_placed = false;
  auto draw_cells = [&](Cells& cells, double row_y, double h) -> std::expected<bool, std::string> {
    bool more = false;
    last_placed = false;
    double cx = area.x;
    for (std::size_t c = 0; c < cells.size() && c < widths.size(); ++c) {
      auto r = cells[c]->render(ctx, Area{cx, row_y, widths[c], h, false});
      if (!r) return std::unexpected(r.error());
      more = more || r->more;
      last_placed = last_placed || r->h > 0;
      cx += widths[c];
    }
    frame(ctx, area.x, row_y, widths, h);
    return more;
  };

  auto header = make_header_();
  double header_h = row_height(ctx, header, widths);
  // Built before the header is drawn because its height decides whether the header may stand here;
  // the cells are kept for the loop below or for the next call.
  if (next_row_ < row_count_ && !pending_split_ && pending_.empty()) pending_ = make_row_(next_row_);
  double first_h = pending_.empty() ? 0 : row_height(ctx, pending_, widths);
  // Keep the header with its first row unless even a fresh page cannot.
  if (header_h + (area.fresh ? 0 : first_h) > area.h + 1e-6) return RenderResult{0, 0, true};
  auto drawn = draw_cells(header, y, header_h);
  if (!drawn) return std::unexpected(drawn.error());
  y += header_h;
  bool placed = false;
  while (next_row_ < row_count_) {
    if (pending_.empty()) pending_ = make_row_(next_row_);
    double h = row_height(ctx, pending_, widths);
    if (y + h <= bottom + 1e-6) {
      auto r = draw_cells(pending_, y, h);
      if (!r) return std::unexpected(r.error());
      y += h;
      placed = true;
      pending_.clear();
      pending_split_ = false;
      ++next_row_;
      continue;
    }
    // Splitting is only for a row that directly follows the header on a fresh area; any other row
    // that does not fit moves on whole. With 250 mm, a 10 mm header and a 400 mm row, 240 mm are
    // offered to the cells.
    if (!placed && area.fresh && bottom - y > 1e-6) {
      // A row taller than a whole page: place what fits, the rest follows.
      auto r = draw_cells(pending_, y, bottom - y);
      if (!r) return std::unexpected(r.error());
      // If no cell placed anything, asking for another page could go on without end, so this is an
      // error.
      if (!last_placed) return std::unexpected(std::string("a table row does not fit on an empty page"));
      // next_row_ and pending_ stay unchanged, so the next call renders these same cells again
      // rather than building the row anew.
      pending_split_ = true;
      return RenderResult{area.w, bottom - area.y, true};
    }
    return RenderResult{area.w, y - area.y, true};
  }
  return RenderResult{area.w, y - area.y, false};
}

}  // namespace pdf_builder
