// The report's own layout elements: styled runs (TextRun) and the paragraph
// of mixed runs with backgrounds and underlines (InlineParagraph), the table
// cell with a background (HighlightedTableCell), and the element of no
// height that measures a sample text in the usual sizes before anything
// else is laid out (FontCacheWarmer).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf/layout.hpp"
#include "pdf/paragraph.hpp"

namespace pdf_builder {

struct TextRun {
  std::string text;
  std::optional<CellColor> colour;
  std::optional<CellColor> background;
  std::optional<std::uint8_t> size;
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

// The styled text of a run: its size, else `default_size`; underlined runs
// get a line in their text colour, else black.
StyledText styled_run(const TextRun& run, std::uint8_t default_size);

// A paragraph of runs in which backgrounds and underlines follow the text
// on every line it wraps to.
class InlineParagraph : public Paragraph {
 public:
  InlineParagraph(const std::vector<TextRun>& runs, std::uint8_t default_size, Align align,
                  std::uint8_t left_indent_mm, std::uint8_t top_padding_mm, std::uint8_t bottom_padding_mm);
};

// A table cell whose background is filled behind its first line.
class HighlightedTableCell : public Element {
 public:
  HighlightedTableCell(std::string text, std::uint8_t font_size, std::optional<CellColor> colour,
                       CellColor background);
  RenderOutcome render(LayoutContext& ctx, const Area& area) override;
  double measure(LayoutContext& ctx, double width_mm) override { return text_.measure(ctx, width_mm); }
  // Height in mm of the fill: font size * 0.353 * 1.4 + 2, at most 50.
  static double fill_height_mm(std::uint8_t font_size);

 private:
  Paragraph text_;
  CellColor background_;
  std::uint8_t font_size_;
  bool filled_ = false;
};

class FontCacheWarmer : public Element {
 public:
  RenderOutcome render(LayoutContext& ctx, const Area& area) override;
  double measure(LayoutContext&, double) override { return 0; }
  static const char* sample_text();
};

}  // namespace pdf_builder
