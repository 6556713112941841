#include "pdf/table.hpp"

#include <algorithm>
#include <numeric>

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

std::vector<double> Table::column_widths(double width) const {
  double total = std::accumulate(weights_.begin(), weights_.end(), 0.0);
  std::vector<double> widths;
  for (double w : weights_) widths.push_back(total > 0 ? width * w / total : width / weights_.size());
  return widths;
}

double Table::row_height(LayoutContext& ctx, Cells& cells, const std::vector<double>& widths) const {
  double h = 0;
  for (std::size_t c = 0; c < cells.size() && c < widths.size(); ++c)
    h = std::max(h, cells[c]->measure(ctx, widths[c]));
  return h;
}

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
  for (std::size_t i = next_row_; i < row_count_; ++i) {
    auto cells = make_row_(i);
    h += row_height(ctx, cells, widths);
  }
  return h;
}

RenderOutcome Table::render(LayoutContext& ctx, const Area& area) {
  if (weights_.empty() || (next_row_ >= row_count_ && next_row_ > 0)) return RenderResult{};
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
    if (!placed && area.fresh && bottom - y > 1e-6) {
      // A row taller than a whole page: place what fits, the rest follows.
      auto r = draw_cells(pending_, y, bottom - y);
      if (!r) return std::unexpected(r.error());
      if (!last_placed) return std::unexpected(std::string("a table row does not fit on an empty page"));
      pending_split_ = true;
      return RenderResult{area.w, bottom - area.y, true};
    }
    return RenderResult{area.w, y - area.y, true};
  }
  return RenderResult{area.w, y - area.y, false};
}

}  // namespace pdf_builder
