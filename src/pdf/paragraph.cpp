#include "pdf/paragraph.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace pdf_builder {

namespace {

struct LineBox {
  double top;       // mm from the layout's top
  double bottom;
  double baseline;
  double x;
};

std::vector<LineBox> line_boxes(PangoLayout* layout) {
  std::vector<LineBox> boxes;
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  do {
    int y0 = 0, y1 = 0;
    pango_layout_iter_get_line_yrange(it, &y0, &y1);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    boxes.push_back({static_cast<double>(y0) / PANGO_SCALE, static_cast<double>(y1) / PANGO_SCALE,
                     static_cast<double>(pango_layout_iter_get_baseline(it)) / PANGO_SCALE,
                     static_cast<double>(logical.x) / PANGO_SCALE});
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  return boxes;
}

}  // namespace

Paragraph::Paragraph(std::vector<StyledText> texts, Align align, Padding padding,
                     std::optional<double> default_size_pt)
    : texts_(std::move(texts)), align_(align), padding_(padding), size_(default_size_pt) {}

Paragraph::~Paragraph() {
  if (layout_) g_object_unref(layout_);
}

PangoLayout* Paragraph::layout_for(LayoutContext& ctx, double text_width) {
  if (layout_ && std::abs(layout_width_ - text_width) < 1e-6) return layout_;
  if (layout_) g_object_unref(layout_);
  layout_ = ctx.make_layout(texts_, size_.value_or(ctx.default_size_pt), text_width, align_);
  layout_width_ = text_width;
  return layout_;
}

double Paragraph::measure(LayoutContext& ctx, double width_mm) {
  if (done_) return 0;
  double text_width = std::max(1.0, width_mm - padding_.left - padding_.right);
  auto boxes = line_boxes(layout_for(ctx, text_width));
  double h = boxes.back().bottom - boxes[std::min<std::size_t>(next_line_, boxes.size() - 1)].top;
  return h + (next_line_ == 0 ? padding_.top : 0) + padding_.bottom;
}

RenderOutcome Paragraph::render(LayoutContext& ctx, const Area& area) {
  if (done_) return RenderResult{};
  double text_width = std::max(1.0, area.w - padding_.left - padding_.right);
  PangoLayout* layout = layout_for(ctx, text_width);
  auto boxes = line_boxes(layout);
  const int count = static_cast<int>(boxes.size());
  double top_pad = next_line_ == 0 ? padding_.top : 0;
  double avail = area.h - top_pad;
  double first_top = boxes[next_line_].top;
  int last = next_line_;
  // Lines that fit; the bottom padding must fit after the last line only.
  while (last < count) {
    double bottom = boxes[last].bottom - first_top;
    double need = bottom + (last + 1 == count ? padding_.bottom : 0);
    if (need > avail + 1e-6) break;
    ++last;
  }
  if (last == next_line_) {
    // Nothing fits here; the top padding is kept for the next page.
    return RenderResult{0, 0, true};
  }
  double origin_y = area.y + top_pad - first_top;
  double origin_x = area.x + padding_.left;
  for (int i = next_line_; i < last; ++i) {
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
    cairo_move_to(ctx.cr, origin_x + boxes[i].x, origin_y + boxes[i].baseline);
    pango_cairo_show_layout_line(ctx.cr, line);
  }
  double used = top_pad + (boxes[last - 1].bottom - first_top);
  int w = 0, h = 0;
  pango_layout_get_size(layout, &w, &h);
  double width = static_cast<double>(w) / PANGO_SCALE + padding_.left + padding_.right;
  next_line_ = last;
  if (last == count) {
    done_ = true;
    // A finished paragraph keeps no layout: long documents hold many.
    g_object_unref(layout_);
    layout_ = nullptr;
    return RenderResult{width, used + padding_.bottom, false};
  }
  return RenderResult{width, used, true};
}

}  // namespace pdf_builder
