#include "pdf/paragraph.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace pdf_builder {

namespace {

// The lines of one block, `top` mm below the blocks above it.
void add_lines(PangoLayout* layout, double top, std::vector<LineBox>& boxes) {
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  do {
    int y0 = 0, y1 = 0;
    pango_layout_iter_get_line_yrange(it, &y0, &y1);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    boxes.push_back({top + static_cast<double>(y0) / PANGO_SCALE, top + static_cast<double>(y1) / PANGO_SCALE,
                     top + static_cast<double>(pango_layout_iter_get_baseline(it)) / PANGO_SCALE,
                     static_cast<double>(logical.x) / PANGO_SCALE, pango_layout_iter_get_line_readonly(it)});
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
}

}  // namespace

Paragraph::Paragraph(std::vector<StyledText> texts, Align align, Padding padding,
                     std::optional<double> default_size_pt)
    : texts_(std::move(texts)), align_(align), padding_(padding), size_(default_size_pt) {}

Paragraph::~Paragraph() { drop_layouts(); }

void Paragraph::drop_layouts() {
  for (PangoLayout* l : layouts_) g_object_unref(l);
  layouts_.clear();
  boxes_.clear();
}

void Paragraph::layout_for(LayoutContext& ctx, double text_width) {
  if (!layouts_.empty() && std::abs(layout_width_ - text_width) < 1e-6) return;
  drop_layouts();
  layouts_ = ctx.make_layouts(texts_, size_.value_or(ctx.default_size_pt), text_width, align_);
  layout_width_ = text_width;
  width_ = 0;
  // A block starts where its first line would stand in one layout: pango
  // sets each line after the first the line spacing times the height of
  // the line before below that line's top.
  const double spacing = ctx.line_spacing > 0 ? ctx.line_spacing : 1.0;
  double top = 0;
  for (PangoLayout* l : layouts_) {
    ctx.note_missing_glyphs(l);
    add_lines(l, top, boxes_);
    const LineBox& last = boxes_.back();
    top = last.top + spacing * (last.bottom - last.top);
    int w = 0, h = 0;
    pango_layout_get_size(l, &w, &h);
    width_ = std::max(width_, static_cast<double>(w) / PANGO_SCALE);
  }
}

double Paragraph::measure(LayoutContext& ctx, double width_mm) {
  if (done_) return 0;
  double text_width = std::max(1.0, width_mm - padding_.left - padding_.right);
  layout_for(ctx, text_width);
  const auto& boxes = boxes_;
  double h = boxes.back().bottom - boxes[std::min<std::size_t>(next_line_, boxes.size() - 1)].top;
  return h + (next_line_ == 0 ? padding_.top : 0) + padding_.bottom;
}

RenderOutcome Paragraph::render(LayoutContext& ctx, const Area& area) {
  if (done_) return RenderResult{};
  double text_width = std::max(1.0, area.w - padding_.left - padding_.right);
  layout_for(ctx, text_width);
  const auto& boxes = boxes_;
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
    cairo_move_to(ctx.cr, origin_x + boxes[i].x, origin_y + boxes[i].baseline);
    pango_cairo_show_layout_line(ctx.cr, boxes[i].line);
  }
  double used = top_pad + (boxes[last - 1].bottom - first_top);
  double width = width_ + padding_.left + padding_.right;
  next_line_ = last;
  if (last == count) {
    done_ = true;
    // A finished paragraph keeps no layout: long documents hold many.
    drop_layouts();
    return RenderResult{width, used + padding_.bottom, false};
  }
  return RenderResult{width, used, true};
}

}  // namespace pdf_builder
