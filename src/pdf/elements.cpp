/*
 * Turns report text runs into styled text and draws the elements made from it. Sizes and colours
 * are settled when an element is built, and drawing then happens through the layout context. The
 * highlighted cell remembers between render calls that its background is done, so one object
 * serves one place in a document.
 */
#include "pdf/elements.hpp"

#include <algorithm>

namespace pdf_builder {

StyledText styled_run(const TextRun& run, std::uint8_t default_size) {
  TextStyle s;
  s.size_pt = run.size ? *run.size : default_size;
  s.bold = run.bold;
  s.italic = run.italic;
  s.underline = run.underline;
  s.color = run.colour;
  s.background = run.background;
  if (run.underline) s.underline_color = run.colour ? *run.colour : CellColor{0, 0, 0};
  return {run.text, s};
}

namespace {

std::vector<StyledText> styled_runs(const std::vector<TextRun>& runs, std::uint8_t default_size) {
  std::vector<StyledText> out;
  // Empty runs are dropped, so the paragraph may end up with no styled text at all.
  for (const auto& r : runs)
    if (!r.text.empty()) out.push_back(styled_run(r, default_size));
  return out;
}

}  // namespace

// The left indent counts only for left-aligned text; a centred paragraph given 5 mm gets 0.
InlineParagraph::InlineParagraph(const std::vector<TextRun>& runs, std::uint8_t default_size, Align align,
                                 std::uint8_t left_indent_mm, std::uint8_t top_padding_mm,
                                 std::uint8_t bottom_padding_mm)
    : Paragraph(styled_runs(runs, default_size), align,
                Padding{static_cast<double>(top_padding_mm), 0, static_cast<double>(bottom_padding_mm),
                        align == Align::Left ? static_cast<double>(left_indent_mm) : 0.0},
                default_size) {}

HighlightedTableCell::HighlightedTableCell(std::string text, std::uint8_t font_size,
                                           std::optional<CellColor> colour, CellColor background)
    : text_({{std::move(text), TextStyle{static_cast<double>(font_size), false, false, false, false, colour}}},
            Align::Left, Padding{1, 1, 1, 1}, static_cast<double>(font_size)),
      background_(background),
      font_size_(font_size) {}

double HighlightedTableCell::fill_height_mm(std::uint8_t font_size) {
  // Size 10 gives 6.942 mm; the cap of 50 takes effect from size 98.
  return std::min(font_size * 0.353 * 1.4 + 2, 50.0);
}

RenderOutcome HighlightedTableCell::render(LayoutContext& ctx, const Area& area) {
  // Filled before the text so that the text lies on top, and only once: a later render call for
  // the remaining text draws no background.
  if (!filled_) {
    ctx.fill_rect(area.x, area.y, area.w, std::min(fill_height_mm(font_size_), area.h), background_);
    filled_ = true;
  }
  return text_.render(ctx, area);
}

const char* FontCacheWarmer::sample_text() {
  return "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 .,:;!?-_'\"()[]{}/\\@#$%^&*+=<>";
}

RenderOutcome FontCacheWarmer::render(LayoutContext& ctx, const Area& area) {
  // The measured widths are discarded; the calls matter only for what measuring does inside the
  // context. Eight sizes, regular and bold, make sixteen measurements.
  for (int size : {8, 9, 10, 11, 12, 13, 15, 18}) {
    TextStyle regular;
    regular.size_pt = size;
    ctx.text_width_mm(sample_text(), regular);
    TextStyle bold = regular;
    bold.bold = true;
    ctx.text_width_mm(sample_text(), bold);
  }
  return RenderResult{area.w, 0, false};
}

}  // namespace pdf_builder
