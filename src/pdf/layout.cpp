#include "pdf/layout.hpp"

#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include "pdf/paragraph.hpp"
#include "util/text.hpp"

namespace pdf_builder {

namespace {

std::once_flag fc_init_once;

guint16 channel(std::uint8_t v) { return static_cast<guint16>(v * 257); }

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void add_attr(PangoAttrList* list, PangoAttribute* attr, guint start, guint end) {
  attr->start_index = start;
  attr->end_index = end;
  pango_attr_list_insert(list, attr);
}

}  // namespace

FontSet::FontSet(const FontFamily& family, const std::vector<LoadedFont>& fallbacks) {
  std::call_once(fc_init_once, [] { FcInit(); });
  FcConfig* config = FcConfigCreate();
  FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(family.regular.path.c_str()));
  // A bold file of another family would not be found under the regular
  // family's name; the regular face then serves as bold.
  if (family.bold && family.bold->family == family.regular.family)
    FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(family.bold->path.c_str()));
  if (family.fallback && family.fallback->family != family.regular.family)
    FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(family.fallback->path.c_str()));
  for (const auto& f : fallbacks)
    FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(f.path.c_str()));
  map_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map_), config);
  FcConfigDestroy(config);
  // Pango takes a comma-separated family list and falls back along it for
  // characters the first font lacks.
  family_ = family.regular.family;
  if (family.fallback && family.fallback->family != family.regular.family) family_ += "," + family.fallback->family;
  for (const auto& f : fallbacks) family_ += "," + f.family;
}

FontSet::~FontSet() {
  if (map_) g_object_unref(map_);
}

namespace {

// A run of this many bytes without a blank is measured before it is laid
// out: pango breaks a word longer than its line by shaping the rest of it
// again for every line, in time quadratic in the word's length.
constexpr std::size_t kLongRunBytes = 256;

bool has_long_run(std::string_view text) {
  std::size_t run = 0;
  for (char c : text) {
    run = (c == ' ' || c == '\t' || c == '\n') ? 0 : run + 1;
    if (run >= kLongRunBytes) return true;
  }
  return false;
}

// The byte offsets before which a line must end so that no stretch
// between break opportunities is wider than `width` (pango units): the
// layout, measured once on one line, is walked character by character.
// A break goes only where a cursor may stand, so a cluster is never split.
std::vector<std::size_t> forced_breaks(PangoLayout* measured, int width) {
  std::vector<std::size_t> at;
  const char* text = pango_layout_get_text(measured);
  int n_attrs = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(measured, &n_attrs);
  const int limit = static_cast<int>(width * 0.98);
  PangoLayoutIter* it = pango_layout_get_iter(measured);
  long long stretch = 0;
  int ci = 0;
  do {
    const int index = pango_layout_iter_get_index(it);
    if (text[index] == '\0') break;
    PangoRectangle r;
    pango_layout_iter_get_char_extents(it, &r);
    if (ci < n_attrs && (attrs[ci].is_line_break || attrs[ci].is_mandatory_break)) stretch = 0;
    if (stretch > 0 && stretch + r.width > limit && ci < n_attrs && attrs[ci].is_cursor_position) {
      at.push_back(static_cast<std::size_t>(index));
      stretch = 0;
    }
    stretch += r.width;
    ++ci;
  } while (pango_layout_iter_next_char(it));
  pango_layout_iter_free(it);
  return at;
}

}  // namespace

std::vector<PangoLayout*> LayoutContext::make_layouts(const std::vector<StyledText>& texts, double default_size,
                                                      double width_mm, Align align) const {
  struct Piece {
    std::size_t start, end;
    const TextStyle* style;
  };
  std::string all;
  std::vector<Piece> pieces;
  for (const auto& t : texts) {
    std::string piece = util::is_valid_utf8(t.text) ? t.text : util::to_valid_utf8(t.text);
    // NUL bytes end a pango text; they are shown as nothing.
    std::erase(piece, '\0');
    const std::size_t start = all.size();
    all += piece;
    if (start != all.size()) pieces.push_back({start, all.size(), &t.style});
  }
  // The layout of the bytes [from, to) of the text, its styles cut to them.
  auto layout_of = [&](std::size_t from, std::size_t to, bool wrap) {
    PangoLayout* layout = pango_layout_new(pango);
    PangoFontDescription* base = pango_font_description_new();
    pango_font_description_set_family(base, family.c_str());
    pango_font_description_set_absolute_size(base, default_size * kMmPerPt * PANGO_SCALE);
    pango_layout_set_font_description(layout, base);
    pango_font_description_free(base);
    if (wrap) {
      pango_layout_set_width(layout, static_cast<int>(width_mm * PANGO_SCALE));
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_alignment(layout, align == Align::Right    ? PANGO_ALIGN_RIGHT
                                       : align == Align::Center ? PANGO_ALIGN_CENTER
                                                                : PANGO_ALIGN_LEFT);
    if (line_spacing > 0) pango_layout_set_line_spacing(layout, static_cast<float>(line_spacing));
    PangoAttrList* attrs = pango_attr_list_new();
    // A line broken inside a word shows no hyphen that the value lacks.
    add_attr(attrs, pango_attr_insert_hyphens_new(FALSE), 0, PANGO_ATTR_INDEX_TO_TEXT_END);
    for (const Piece& p : pieces) {
      if (p.end <= from || p.start >= to) continue;
      const auto start = static_cast<guint>(std::max(p.start, from) - from);
      const auto end = static_cast<guint>(std::min(p.end, to) - from);
      const TextStyle& s = *p.style;
      if (s.size_pt)
        add_attr(attrs, pango_attr_size_new_absolute(static_cast<int>(*s.size_pt * kMmPerPt * PANGO_SCALE)),
                 start, end);
      if (s.bold) add_attr(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD), start, end);
      if (s.italic) add_attr(attrs, pango_attr_style_new(PANGO_STYLE_ITALIC), start, end);
      if (s.color) add_attr(attrs, pango_attr_foreground_new(channel(s.color->r), channel(s.color->g),
                                                             channel(s.color->b)), start, end);
      if (s.background)
        add_attr(attrs, pango_attr_background_new(channel(s.background->r), channel(s.background->g),
                                                  channel(s.background->b)), start, end);
      if (s.underline) {
        add_attr(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
        CellColor uc = s.underline_color ? *s.underline_color : s.color ? *s.color : CellColor{0, 0, 0};
        add_attr(attrs, pango_attr_underline_color_new(channel(uc.r), channel(uc.g), channel(uc.b)), start, end);
      }
      if (s.strike) add_attr(attrs, pango_attr_strikethrough_new(TRUE), start, end);
    }
    pango_layout_set_text(layout, all.data() + from, static_cast<int>(to - from));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    return layout;
  };

  const bool wrap = width_mm >= 0;
  std::vector<std::size_t> breaks;
  if (wrap && has_long_run(all)) {
    // Long words are cut into pieces no wider than the line, measured once
    // on one line; each piece ends a line, so the text is laid out as
    // blocks that end there and pango never breaks inside a long word.
    PangoLayout* measured = layout_of(0, all.size(), false);
    breaks = forced_breaks(measured, static_cast<int>(width_mm * PANGO_SCALE));
    g_object_unref(measured);
  }
  std::vector<PangoLayout*> blocks;
  std::size_t from = 0;
  for (std::size_t b : breaks) {
    blocks.push_back(layout_of(from, b, wrap));
    from = b;
  }
  blocks.push_back(layout_of(from, all.size(), wrap));
  return blocks;
}

double LayoutContext::text_width_mm(std::string_view text, const TextStyle& style) const {
  // Without a width the text is one block.
  PangoLayout* layout = make_layouts({{std::string(text), style}}, style.size_pt.value_or(12), -1, Align::Left).front();
  int w = 0, h = 0;
  pango_layout_get_size(layout, &w, &h);
  g_object_unref(layout);
  return static_cast<double>(w) / PANGO_SCALE;
}

void LayoutContext::note_missing_glyphs(PangoLayout* layout) const {
  if (missing == nullptr || pango_layout_get_unknown_glyphs_count(layout) == 0) return;
  for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
    for (GSList* r = static_cast<PangoLayoutLine*>(l->data)->runs; r; r = r->next) {
      const PangoGlyphString* glyphs = static_cast<PangoGlyphItem*>(r->data)->glyphs;
      for (int i = 0; i < glyphs->num_glyphs; ++i) {
        const PangoGlyph g = glyphs->glyphs[i].glyph;
        // An empty glyph stands for a character that prints nothing.
        if (g != PANGO_GLYPH_EMPTY && (g & PANGO_GLYPH_UNKNOWN_FLAG)) missing->insert(g & ~PANGO_GLYPH_UNKNOWN_FLAG);
      }
    }
  }
}

std::optional<std::string> missing_glyphs_warning(const std::set<std::uint32_t>& missing) {
  if (missing.empty()) return std::nullopt;
  constexpr std::size_t kShown = 8;
  std::string list;
  std::size_t n = 0;
  for (std::uint32_t c : missing) {
    if (n++ == kShown) {
      list += ", …";
      break;
    }
    if (!list.empty()) list += ", ";
    list += fmt::format("U+{:04X}", c);
  }
  return fmt::format("Some characters have no glyph in any installed font and print as boxes: {}", list);
}

void LayoutContext::fill_rect(double x, double y, double w, double h, CellColor c) const {
  cairo_save(cr);
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_restore(cr);
}

void LayoutContext::line(double x0, double y0, double x1, double y1, CellColor c, double width_mm) const {
  cairo_save(cr);
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  cairo_set_line_width(cr, width_mm);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
  cairo_restore(cr);
}

std::expected<std::string, std::string> render_document(const FontSet& fonts, const PageSetup& setup,
                                                        std::string_view title, double line_spacing,
                                                        ElementList& elements, std::set<std::uint32_t>* missing) {
  std::string out;
  const double page_w = setup.paper.width_mm / kMmPerPt;
  const double page_h = setup.paper.height_mm / kMmPerPt;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_bytes, &out, page_w, page_h);
  std::string title_text(title);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title_text.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Sablemoor");
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, 1.0 / kMmPerPt, 1.0 / kMmPerPt);

  PangoContext* pango = pango_font_map_create_context(fonts.font_map());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(pango, options);
  // Glyph positions stay exact: the user unit is a millimetre, and rounding
  // to whole units would tear words apart.
  pango_context_set_round_glyph_positions(pango, FALSE);
  cairo_font_options_destroy(options);
  pango_cairo_update_context(cr, pango);

  LayoutContext ctx;
  ctx.cr = cr;
  ctx.pango = pango;
  ctx.family = fonts.family();
  ctx.line_spacing = line_spacing;
  ctx.missing = missing;

  const Padding& m = setup.margins;
  const double left = m.left;
  const double width = std::max(1.0, setup.paper.width_mm - m.left - m.right);
  const double bottom = setup.paper.height_mm - m.bottom;
  int page = 1;
  double content_top = m.top;
  double y = m.top;
  std::string error;

  auto start_page = [&]() -> bool {
    y = m.top;
    if (setup.header) {
      if (auto text = setup.header(page)) {
        Paragraph header({{*text, {}}}, Align::Left, {}, setup.header_size_pt);
        auto r = header.render(ctx, Area{left, y, width, std::max(0.0, bottom - y), true});
        if (!r) {
          error = r.error();
          return false;
        }
        y += r->h;
      }
    }
    content_top = y;
    return true;
  };

  bool ok = start_page();
  for (std::size_t i = 0; ok && i < elements.size(); ++i) {
    for (;;) {
      if (setup.stop && setup.stop->load(std::memory_order_relaxed)) {
        error = "stopped";
        ok = false;
        break;
      }
      bool fresh = y <= content_top + 1e-9;
      auto r = elements[i]->render(ctx, Area{left, y, width, std::max(0.0, bottom - y), fresh});
      if (!r) {
        error = r.error();
        ok = false;
        break;
      }
      y += r->h;
      if (!r->more) break;
      if (fresh && r->h <= 1e-9) {
        error = "an element does not fit on an empty page";
        ok = false;
        break;
      }
      cairo_show_page(cr);
      ++page;
      if (!start_page()) {
        ok = false;
        break;
      }
    }
  }
  g_object_unref(pango);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (!ok) return std::unexpected(fmt::format("PDF layout: {}", error));
  if (status != CAIRO_STATUS_SUCCESS)
    return std::unexpected(fmt::format("PDF write: {}", cairo_status_to_string(status)));
  return out;
}

}  // namespace pdf_builder
