// A paragraph of styled texts wrapped at word boundaries, with alignment and
// padding; it continues on the next page with the lines not yet placed.
#pragma once

#include <optional>
#include <vector>

#include "pdf/layout.hpp"

namespace pdf_builder {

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
  PangoLayout* layout_for(LayoutContext& ctx, double text_width);

  std::vector<StyledText> texts_;
  Align align_;
  Padding padding_;
  std::optional<double> size_;
  PangoLayout* layout_ = nullptr;
  double layout_width_ = -1;
  int next_line_ = 0;
  bool done_ = false;
};

}  // namespace pdf_builder
