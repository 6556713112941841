// A paragraph of styled texts wrapped at word boundaries, with alignment and
// padding; it continues on the next page with the lines not yet placed.
#pragma once

#include <optional>
#include <vector>

#include "pdf/layout.hpp"

namespace pdf_builder {

// Where one laid-out line sits, in mm from the paragraph's top, and the
// line itself (owned by its block's layout).
struct LineBox {
  double top;
  double bottom;
  double baseline;
  double x;
  PangoLayoutLine* line;
};

class Paragraph : public Element {
 public:
  // `default_size_pt` absent: the document default (12 pt).
  Paragraph(std::vector<StyledText> texts, Align align, Padding padding,
            std::optional<double> default_size_pt = std::nullopt);
  ~Paragraph() override;

  RenderOutcome render(LayoutContext& ctx, const Area& area) override;
  double measure(LayoutContext& ctx, double width_mm) override;
  bool done() const { return done_; }

 private:
  // The blocks at this width with their line boxes, made once per width:
  // a paragraph of many pages is not measured again on each of them.
  void layout_for(LayoutContext& ctx, double text_width);
  void drop_layouts();

  std::vector<StyledText> texts_;
  Align align_;
  Padding padding_;
  std::optional<double> size_;
  std::vector<PangoLayout*> layouts_;
  std::vector<LineBox> boxes_;
  double width_ = 0;  // the widest block's width, mm
  double layout_width_ = -1;
  int next_line_ = 0;
  bool done_ = false;
};

}  // namespace pdf_builder
