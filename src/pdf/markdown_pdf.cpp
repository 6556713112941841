/*
 * Parses Markdown with md4c and lays the result out through a report builder, finishing as PDF
 * bytes. The parser calls back for block starts and ends, span starts and ends, and pieces of
 * text, and the callbacks forward these to one Writer passed as the user pointer. The Writer
 * gathers text into styled runs, and a flush at a block boundary turns the pending runs into a
 * paragraph. Styles are fixed when text arrives but the indent is taken at the flush, so a flush
 * has to come before the quote or list depth changes. Table cells bypass the runs and are
 * collected as plain strings until the table ends.
 */
#include "pdf/markdown_pdf.hpp"

#include <md4c.h>

#include <vector>

#include <fmt/format.h>

#include "pdf/html_to_markdown.hpp"
#include "pdf/paragraph.hpp"
#include "pdf/report_pdf_builder.hpp"
#include "util/unicode_space.hpp"

namespace pdf {

namespace {

using pdf_builder::Align;
using pdf_builder::CellColor;
using pdf_builder::Padding;
using pdf_builder::Paragraph;
using pdf_builder::StyledText;
using pdf_builder::TextStyle;

constexpr double kIndentMm = 6;
constexpr CellColor kQuoteColour{90, 90, 90};
constexpr CellColor kCodeBackground{238, 238, 238};

// A thin horizontal rule across the text width.
class Rule : public pdf_builder::Element {
 public:
  // Draws once. When less than 4 mm is left it draws nothing and returns true in the last field to
  // be called again with a new area; once done it returns an empty result.
  pdf_builder::RenderOutcome render(pdf_builder::LayoutContext& ctx, const pdf_builder::Area& area) override {
    if (done_) return pdf_builder::RenderResult{};
    if (area.h < kHeight) return pdf_builder::RenderResult{0, 0, true};
    ctx.line(area.x, area.y + kHeight / 2, area.x + area.w, area.y + kHeight / 2, {160, 160, 160}, 0.3);
    done_ = true;
    return pdf_builder::RenderResult{area.w, kHeight, false};
  }
  double measure(pdf_builder::LayoutContext&, double) override { return done_ ? 0 : kHeight; }

 private:
  static constexpr double kHeight = 4;
  bool done_ = false;
};

// One open list; `next` is the number the next item of an ordered list takes.
struct ListState {
  bool ordered;
  unsigned next;
};

// Turns md4c's events into builder elements: one paragraph per text block,
// one table per Markdown table.
struct Writer {
  pdf_builder::ReportPdfBuilder& b;
  double body;
  std::vector<StyledText> runs;
  // Nesting depths rather than flags: with strong inside strong, bold goes 1, 2, 1, 0, and the
  // text after the inner span stays bold.
  int bold = 0, italic = 0, strike = 0, code_span = 0, link = 0;
  int quote = 0;
  bool code_block = false;
  int heading = 0;
  std::vector<ListState> lists;
  std::string item_marker;  // the marker of a list item not yet written
  // Tables.
  bool in_table = false, in_head = false;
  std::vector<std::string> headers, row;
  std::vector<std::vector<std::string>> rows;
  std::string cell;
  bool in_cell = false;

  TextStyle style() const {
    TextStyle s;
    // Heading levels 1 to 6 index this list from zero, so level 2 gives 15 pt; 0 means no heading
    // and takes the body size.
    s.size_pt = heading ? std::vector<double>{18, 15, 13, 12, 11, 11}[heading - 1] : body;
    s.bold = bold > 0 || heading > 0;
    s.italic = italic > 0;
    s.strike = strike > 0;
    s.underline = link > 0;
    if (quote > 0) s.color = kQuoteColour;
    if (code_span > 0 || code_block) s.background = kCodeBackground;
    return s;
  }

  // Each open quote and each open list adds one step: a quote holding a list within a list gives 6
  // * (1 + 2) = 18 mm.
  double indent() const { return kIndentMm * (quote + static_cast<double>(lists.size())); }

  void text(std::string_view t) {
    // Cell text is kept without style, so bold or links inside a table have no effect.
    if (in_cell) {
      cell += t;
      return;
    }
    // The marker waits for the item's first text and goes in front of it in plain body style, so
    // an item starting in bold keeps a plain marker.
    if (!item_marker.empty()) {
      TextStyle s;
      s.size_pt = body;
      runs.push_back({item_marker, s});
      item_marker.clear();
    }
    // md4c delivers a sentence in pieces, split at entities and line breaks for instance; pieces
    // of equal style join the last run instead of starting a new one.
    if (!runs.empty() && runs.back().style.bold == style().bold && runs.back().style.italic == style().italic &&
        runs.back().style.strike == style().strike && runs.back().style.background == style().background &&
        runs.back().style.underline == style().underline && runs.back().style.size_pt == style().size_pt &&
        runs.back().style.color == style().color)
      runs.back().text += t;
    else
      runs.push_back({std::string(t), style()});
  }

  // Runs holding only white space are dropped without making a paragraph.
  void flush(Padding padding) {
    bool empty = true;
    for (const auto& r : runs)
      if (!util::trim_unicode(r.text).empty()) empty = false;
    if (!empty) {
      padding.left += indent();
      b.elements().push_back(std::make_unique<Paragraph>(std::move(runs), Align::Left, padding, body));
      b.mark_content();
    }
    // Also brings the vector back to a known empty state after the move above.
    runs.clear();
  }

  void enter(MD_BLOCKTYPE type, void* detail) {
    switch (type) {
      case MD_BLOCK_H:
        flush({});
        heading = static_cast<int>(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
        break;
      case MD_BLOCK_QUOTE:
        flush({});
        ++quote;
        break;
      case MD_BLOCK_UL:
        flush({});
        lists.push_back({false, 1});
        break;
      case MD_BLOCK_OL:
        flush({});
        // A list starting at 3 numbers its items "3. ", "4. " and so on.
        lists.push_back({true, static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start});
        break;
      case MD_BLOCK_LI:
        // Runs before the new marker is set, so earlier text cannot end up in this item.
        flush({0, 0, 1, 0});
        if (!lists.empty()) {
          auto& l = lists.back();
          item_marker = l.ordered ? fmt::format("{}. ", l.next++) : std::string("• ");
        }
        break;
      case MD_BLOCK_CODE:
        flush({});
        code_block = true;
        break;
      case MD_BLOCK_HR:
        flush({});
        b.elements().push_back(std::make_unique<Rule>());
        break;
      case MD_BLOCK_TABLE:
        flush({});
        in_table = true;
        headers.clear();
        rows.clear();
        break;
      case MD_BLOCK_THEAD:
        in_head = true;
        break;
      case MD_BLOCK_TR:
        row.clear();
        break;
      case MD_BLOCK_TH:
      case MD_BLOCK_TD:
        in_cell = true;
        cell.clear();
        break;
      default:
        break;
    }
  }

  void leave(MD_BLOCKTYPE type) {
    switch (type) {
      case MD_BLOCK_H:
        flush({3, 0, 2, 0});
        heading = 0;
        break;
      case MD_BLOCK_P:
        flush({0, 0, 2, 0});
        break;
      case MD_BLOCK_QUOTE:
        // Flushed while the quote still counts, so remaining text keeps the quote's indent.
        flush({1, 0, 1, 0});
        --quote;
        break;
      case MD_BLOCK_UL:
      case MD_BLOCK_OL:
        flush({0, 0, 1, 0});
        if (!lists.empty()) lists.pop_back();
        break;
      case MD_BLOCK_LI:
        // An item without text still has its marker pending; the empty text pushes it out, so the
        // bullet or number is shown.
        if (!item_marker.empty()) text("");
        // Items of a tight list come without paragraph events, so their text is written here.
        flush({0, 0, 1, 0});
        break;
      case MD_BLOCK_CODE:
        // The block's last line break would leave an empty line behind.
        if (!runs.empty() && runs.back().text.ends_with('\n')) runs.back().text.pop_back();
        flush({1, 0, 2, 0});
        code_block = false;
        break;
      case MD_BLOCK_THEAD:
        in_head = false;
        break;
      case MD_BLOCK_TR:
        // The row inside the table head becomes the headers; the others are body rows.
        if (in_head) headers = row;
        else rows.push_back(row);
        break;
      case MD_BLOCK_TH:
      case MD_BLOCK_TD:
        row.emplace_back(util::trim_unicode(cell));
        in_cell = false;
        break;
      case MD_BLOCK_TABLE: {
        in_table = false;
        auto widths = pdf_builder::text_column_weights(headers, rows);
        b.add_table_colored(headers, rows, widths, {}, std::nullopt);
        break;
      }
      default:
        break;
    }
  }

  void span(MD_SPANTYPE type, int delta) {
    switch (type) {
      case MD_SPAN_STRONG:
        bold += delta;
        break;
      case MD_SPAN_EM:
        italic += delta;
        break;
      case MD_SPAN_DEL:
        strike += delta;
        break;
      case MD_SPAN_CODE:
        code_span += delta;
        break;
      case MD_SPAN_A:
        link += delta;
        break;
      default:
        break;
    }
  }
};

// Returning 0 lets md4c go on; any other value would stop the parse.
int on_enter_block(MD_BLOCKTYPE type, void* detail, void* user) {
  static_cast<Writer*>(user)->enter(type, detail);
  return 0;
}
int on_leave_block(MD_BLOCKTYPE type, void*, void* user) {
  static_cast<Writer*>(user)->leave(type);
  return 0;
}
int on_enter_span(MD_SPANTYPE type, void*, void* user) {
  static_cast<Writer*>(user)->span(type, 1);
  return 0;
}
int on_leave_span(MD_SPANTYPE type, void*, void* user) {
  static_cast<Writer*>(user)->span(type, -1);
  return 0;
}
int on_text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user) {
  auto* w = static_cast<Writer*>(user);
  // md4c's text is not null-terminated, so the size must go with it.
  std::string_view t(text, size);
  switch (type) {
    case MD_TEXT_BR:
      // A hard break stays a line break within the paragraph, but becomes a space in a table cell.
      w->text(w->in_cell ? " " : "\n");
      break;
    case MD_TEXT_SOFTBR:
      w->text(" ");
      break;
    case MD_TEXT_NULLCHAR:
      // The UTF-8 bytes of U+FFFD, the replacement character, stand in for a null character.
      w->text("\xEF\xBF\xBD");
      break;
    case MD_TEXT_ENTITY:
      w->text(decode_entities(t));
      break;
    default:
      w->text(t);
      break;
  }
  return 0;
}

}  // namespace

std::expected<regex_analysis::reports::PdfBytes, std::string> render_markdown_to_pdf_bytes(
    std::string_view markdown, const std::optional<std::filesystem::path>& bundle, pdf_builder::FontSets& fonts) {
  auto builder = pdf_builder::ReportPdfBuilder::try_new_with_config(pdf_builder::PdfConfig{}, bundle, fonts);
  if (!builder) return std::unexpected(fmt::format("markdown-pdf: {}", builder.error()));
  // Sets only the first two members, the builder and the body size; the Writer refers to the
  // builder, which must outlive its use.
  Writer w{*builder, static_cast<double>(builder->config().bodyFontSize)};
  MD_PARSER parser{};
  parser.abi_version = 0;
  // With NOHTML, raw HTML is not recognised and arrives as ordinary text.
  parser.flags = MD_DIALECT_GITHUB | MD_FLAG_NOHTML;
  parser.enter_block = on_enter_block;
  parser.leave_block = on_leave_block;
  parser.enter_span = on_enter_span;
  parser.leave_span = on_leave_span;
  parser.text = on_text;
  if (md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, &w) != 0)
    return std::unexpected(std::string("markdown-pdf: the Markdown text could not be read"));
  w.flush({});
  // Finishing consumes the builder, so the last flush has to come before it.
  auto bytes = std::move(*builder).finish_noting();
  if (!bytes) return std::unexpected(fmt::format("markdown-pdf: {}", bytes.error()));
  return bytes;
}

}  // namespace pdf
