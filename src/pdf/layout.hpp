// The page layout under every PDF this program writes: elements laid out
// top to bottom into the free area of a page (in millimetres), pages of a
// paper size with margins and an optional per-page header, text shaped by
// pango with the embedded TrueType faces, all drawn on a cairo PDF surface.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/fonts.hpp"
#include "pdf/pdf_config.hpp"

namespace pdf_builder {

// A point is this many millimetres.
inline constexpr double kMmPerPt = 25.4 / 72.0;

struct TextStyle {
  std::optional<double> size_pt;  // absent: the paragraph's default size
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  std::optional<CellColor> color;
  std::optional<CellColor> background;
  std::optional<CellColor> underline_color;
};

struct StyledText {
  std::string text;
  TextStyle style;
};

enum class Align : std::uint8_t { Left = 0, Right = 1, Center = 2 };

struct Padding {
  double top = 0, right = 0, bottom = 0, left = 0;
};

// The faces of a document, registered for pango alone (no other system
// fonts take part) so that every glyph comes from the embedded files:
// the document's own faces first, then the script fallbacks, which pango
// picks per character for what the first faces lack. Used by one document
// at a time; FontSets keeps them for the next.
class FontSet {
 public:
  FontSet(const FontFamily& family, const std::vector<LoadedFont>& fallbacks);
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;
  PangoFontMap* font_map() const { return map_; }
  const std::string& family() const { return family_; }

 private:
  PangoFontMap* map_ = nullptr;
  std::string family_;
};

// What an element renders with: the cairo context in millimetre units, the
// pango context of the document's faces and the document defaults.
struct LayoutContext {
  cairo_t* cr = nullptr;
  PangoContext* pango = nullptr;
  std::string family;
  double default_size_pt = 12;
  double line_spacing = 1.0;

  // Pango layouts of the styled texts, wrapped at `width_mm` (none when
  // negative), in the document's line spacing, to be placed one below the
  // other: one, or where a word is wider than the line, a block ending at
  // each line end inside such a word, so that the text is laid out in time
  // linear in its length. No line shows a hyphen that the text lacks. The
  // caller unrefs them.
  std::vector<PangoLayout*> make_layouts(const std::vector<StyledText>& texts, double default_size_pt,
                                         double width_mm, Align align) const;
  // Width in mm of one text in a style (12 pt without a size).
  double text_width_mm(std::string_view text, const TextStyle& style) const;
  // Notes the characters of a laid-out layout that no face has a glyph
  // for (pango draws them as boxes).
  void note_missing_glyphs(PangoLayout* layout) const;
  void fill_rect(double x, double y, double w, double h, CellColor color) const;

  // The characters met without a glyph, in code point order.
  std::set<std::uint32_t>* missing = nullptr;
  void line(double x0, double y0, double x1, double y1, CellColor color, double width_mm) const;
};

// The free part of the current page: origin at the top left, in mm. `fresh`
// is true when nothing has been placed on the page yet.
struct Area {
  double x = 0, y = 0, w = 0, h = 0;
  bool fresh = false;
};

struct RenderResult {
  double w = 0;
  double h = 0;
  bool more = false;  // the rest goes on the next page
};

using RenderOutcome = std::expected<RenderResult, std::string>;

class Element {
 public:
  virtual ~Element() = default;
  // Draws what fits into the area and keeps where it stopped.
  virtual RenderOutcome render(LayoutContext& ctx, const Area& area) = 0;
  // The height the rest of the element needs at this width.
  virtual double measure(LayoutContext& ctx, double width_mm) = 0;
};

using ElementList = std::vector<std::unique_ptr<Element>>;

struct PageSetup {
  PaperSize paper{210, 297};
  Padding margins{15, 15, 15, 15};
  // The header text of page n (1-based), or none for no header.
  std::function<std::optional<std::string>(int)> header;
  double header_size_pt = 8;
  // Read before each element and each page: once set, the layout ends with
  // the error "stopped".
  const std::atomic<bool>* stop = nullptr;
};

// Lays the elements out page after page and answers the PDF bytes; the
// characters that no face could draw go into `missing` when given.
std::expected<std::string, std::string> render_document(const FontSet& fonts, const PageSetup& setup,
                                                        std::string_view title, double line_spacing,
                                                        ElementList& elements,
                                                        std::set<std::uint32_t>* missing = nullptr);

// The warning of a document with characters no face has: "Some characters
// have no glyph in any installed font and print as boxes: U+…" with the
// first few code points; none when every character had one.
std::optional<std::string> missing_glyphs_warning(const std::set<std::uint32_t>& missing);

}  // namespace pdf_builder
