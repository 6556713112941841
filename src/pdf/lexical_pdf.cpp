/*
 * Walks a JSON tree of editor nodes and adds the matching elements to a ReportPdfBuilder.
 * render_top_level_node picks a renderer by node type; lists and column layouts recurse, and
 * paragraphs that hold a report token go on to render_pragma, which draws search results, a marker
 * or a chart. Node fields are read through a few tolerant helpers, so a missing or mistyped field
 * counts as absent. Expanded text and result rows add to one running total in ctx.tokens, which is
 * checked against the size bound as it grows. A failed Result ends the walk and is passed up
 * unchanged.
 */
#include "pdf/lexical_pdf.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "pdf/image.hpp"
#include "pdf/paragraph.hpp"
#include "regex_analysis/reports/common_tokens.hpp"
#include "regex_analysis/reports/decorated_spans.hpp"
#include "regex_analysis/reports/expansion_bound.hpp"
#include "regex_analysis/reports/report_stop.hpp"
#include "regex_analysis/reports/pragma_tokens.hpp"
#include "util/base64.hpp"
#include "util/unicode_space.hpp"

namespace pdf::lexical {

namespace {

namespace reports = regex_analysis::reports;
using pdf_builder::CellColor;
using pdf_builder::ReportPdfBuilder;
using pdf_builder::TextRun;

// The pointer leads into node and is valid only as long as node is. A key that is present with a
// JSON null still gives a pointer, so callers test the type as well.
const Json* member(const Json& node, const char* key) {
  if (!node.is_object()) return nullptr;
  auto it = node.find(key);
  return it == node.end() ? nullptr : &*it;
}

std::string string_of(const Json& node, const char* key) {
  const Json* v = member(node, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Whole numbers can be stored as signed or unsigned, so both forms are accepted. Negative numbers,
// fractions and strings give none.
std::optional<std::uint64_t> non_negative(const Json* v) {
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
  return std::nullopt;
}

// The static empty array lets a reference be returned even when there are no children, so callers
// can loop without a check.
const Json& children_of(const Json& node) {
  static const Json empty = Json::array();
  const Json* c = member(node, "children");
  return c && c->is_array() ? *c : empty;
}

// The numbers are those of pdf_builder::Align. A format that is not a string reads as left.
std::uint8_t alignment(const Json& node) {
  std::string f = string_of(node, "format");
  if (f == "right") return 1;
  if (f == "center") return 2;
  return 0;
}

// A decimal number from 0 to 255 with an optional leading "+".
std::optional<std::uint8_t> small_decimal(std::string_view s) {
  // "+12" gives 12 and "007" gives 7, while "256" and the four-digit "0255" give none. The length
  // limit keeps v at 999 or less.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.size() > 3) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > 255) return std::nullopt;
  return static_cast<std::uint8_t>(v);
}

// Splits at every semicolon and trims each piece; empty pieces stay in the list, so "a;b;" gives
// "a", "b" and "". The views point into style and must not outlive it.
std::vector<std::string_view> declarations(std::string_view style) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos <= style.size()) {
    std::size_t semi = style.find(';', pos);
    out.push_back(util::trim_unicode(style.substr(pos, semi == std::string_view::npos ? std::string_view::npos
                                                                                      : semi - pos)));
    if (semi == std::string_view::npos) break;
    pos = semi + 1;
  }
  return out;
}

// The property is given with its colon and has to open the declaration, so "color:" does not match
// inside "background-color:". The first value that starts with # or is a full rgb(...) decides;
// other forms, such as colour names, are passed over and a later declaration may still match.
std::optional<CellColor> css_color(std::string_view style, std::string_view property) {
  for (std::string_view d : declarations(style)) {
    if (d.substr(0, property.size()) != property) continue;
    std::string_view value = util::trim_unicode(d.substr(property.size()));
    if (value.empty()) continue;
    if (value.front() == '#') return CellColor::from_hex(value);
    // For "rgb(1, 2, 3)", 12 characters long, inner is the 7 characters from offset 4, "1, 2, 3",
    // which split at the commas into three parts that are trimmed before parsing.
    if (value.size() >= 5 && value.substr(0, 4) == "rgb(" && value.back() == ')') {
      std::string_view inner = value.substr(4, value.size() - 5);
      std::vector<std::string_view> parts;
      std::size_t p = 0;
      while (true) {
        std::size_t comma = inner.find(',', p);
        parts.push_back(inner.substr(p, comma == std::string_view::npos ? std::string_view::npos : comma - p));
        if (comma == std::string_view::npos) break;
        p = comma + 1;
      }
      // Parts after the third are ignored. With fewer than three the search goes on, but a
      // component that is no number from 0 to 255 ends it without a colour.
      if (parts.size() < 3) continue;
      auto r = small_decimal(util::trim_unicode(parts[0]));
      auto g = small_decimal(util::trim_unicode(parts[1]));
      auto b = small_decimal(util::trim_unicode(parts[2]));
      if (!r || !g || !b) return std::nullopt;
      return CellColor{*r, *g, *b};
    }
  }
  return std::nullopt;
}

// Each piece counts against the bound of the whole document.
std::string expand(std::string_view text, const reports::ReportTokenContext& tokens) {
  std::string out = reports::replace_common_tokens(text, tokens, false);
  // The total lives in the shared context, so this piece is checked together with the text
  // expanded before it.
  reports::check_report_size(tokens.expanded += out.size());
  return out;
}

// On a text node format is a number of flag bits, unlike the alignment word that alignment() reads
// from a block. Only the low eight bits are kept.
std::uint8_t format_bits(const Json& node) {
  auto f = non_negative(member(node, "format"));
  return f ? static_cast<std::uint8_t>(*f & 0xFF) : 0;
}

// Bit 1 is bold, 2 italic and 8 underline, so a format of 11 sets all three. Colours and size come
// from the style string and stay unset when it names none.
TextRun text_run(const Json& node, const reports::ReportTokenContext& tokens) {
  std::string style = string_of(node, "style");
  std::uint8_t bits = format_bits(node);
  TextRun run;
  run.text = expand(string_of(node, "text"), tokens);
  run.colour = parse_lexical_color(style);
  run.background = parse_lexical_bg_color(style);
  run.size = parse_lexical_font_size(style);
  run.bold = bits & 1;
  run.italic = bits & 2;
  run.underline = bits & 8;
  return run;
}

// Looks only at both ends: "{{report:" is nine characters long, and "}}" must close the text. What
// stands between them is left to render_pragma.
bool is_token_text(std::string_view t) {
  return t.size() >= 9 && t.substr(0, 9) == "{{report:" && t.substr(t.size() - 2) == "}}";
}

bool any_text(const std::vector<TextRun>& runs) {
  return std::any_of(runs.begin(), runs.end(), [](const TextRun& r) { return !r.text.empty(); });
}

// An empty paragraph of the document default size used as vertical space.
void spacer(ReportPdfBuilder& b, double top, double bottom) {
  b.elements().push_back(std::make_unique<pdf_builder::Paragraph>(
      std::vector<pdf_builder::StyledText>{{"", {}}}, pdf_builder::Align::Left,
      pdf_builder::Padding{top, 0, bottom, 0}));
}

// A paragraph whose whole text is one token goes straight to render_pragma, even when the token is
// split over several text nodes. Otherwise the runs collect in pending and are pushed as one block
// at each line break, at each token and at the end.
Result render_paragraph(ReportPdfBuilder& b, const Json& node, const RenderContext& ctx) {
  const Json& children = children_of(node);
  std::uint8_t align = alignment(node);
  auto level = non_negative(member(node, "indent"));
  // Six units a level, held within a byte: level 2 gives 12, and level 43 gives 258, cut to 255.
  std::uint8_t indent = static_cast<std::uint8_t>(std::min<unsigned>(255, static_cast<unsigned>(level ? *level % 256 : 0) * 6));
  std::string whole(util::trim_unicode(collect_plain_text(children)));
  if (is_token_text(whole)) return render_pragma(b, whole, ctx);
  std::vector<TextRun> pending;
  bool emitted = false;
  // Runs without any text are discarded and do not count as emitted. pending is emptied either
  // way, so no run is pushed twice.
  auto flush = [&] {
    if (any_text(pending)) {
      b.push_runs_impl(pending, align, indent, 1);
      emitted = true;
    }
    pending.clear();
  };
  for (const Json& child : children) {
    std::string type = string_of(child, "type");
    if (type == "linebreak") {
      flush();
      b.add_blank_line();
      emitted = true;
    } else if (type == "text") {
      TextRun run = text_run(child, ctx.tokens);
      // The token test sees the text after expansion, so a token already replaced by its value is
      // ordinary text here.
      std::string trimmed(util::trim_unicode(run.text));
      if (is_token_text(trimmed)) {
        // Pushes the text collected so far first, which keeps it above whatever the token draws.
        flush();
        auto r = render_pragma(b, trimmed, ctx);
        if (!r) return r;
        emitted = true;
      } else {
        pending.push_back(std::move(run));
      }
    }
  }
  flush();
  // An empty paragraph still takes up a line, so blank lines in the report keep their space.
  if (!emitted) b.add_blank_line();
  return {};
}

std::optional<std::uint64_t> unsigned_text(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    // Tested before multiplying: at or below this bound v * 10 + 9 still fits in 64 bits. The few
    // largest values are refused along with those that overflow.
    if (v > (UINT64_MAX - 9) / 10) return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return v;
}

// The size follows the digits of the tag: h1 is 18, h2 15, h3 13, h4 12 and other numbers 11. A
// missing tag counts as h3, and a tag without a readable number keeps 13.
void render_heading(ReportPdfBuilder& b, const Json& node) {
  const Json* tag_value = member(node, "tag");
  std::string tag = tag_value && tag_value->is_string() ? tag_value->get<std::string>() : std::string("h3");
  std::string_view rest = tag;
  while (!rest.empty() && rest.front() == 'h') rest.remove_prefix(1);
  std::uint8_t size = 13;
  if (auto n = unsigned_text(rest)) size = *n == 1 ? 18 : *n == 2 ? 15 : *n == 3 ? 13 : *n == 4 ? 12 : 11;
  std::vector<TextRun> runs;
  for (const Json& child : children_of(node)) {
    if (string_of(child, "type") != "text") continue;
    const Json* t = member(child, "text");
    // Empty texts are left out here so that a heading without text leaves runs empty and adds
    // neither itself nor its spacers.
    if (!t || !t->is_string() || t->get<std::string>().empty()) continue;
    std::string style = string_of(child, "style");
    std::uint8_t bits = format_bits(child);
    TextRun run;
    run.text = t->get<std::string>();
    run.colour = parse_lexical_color(style);
    run.background = parse_lexical_bg_color(style);
    // A font size in the text's own style wins over the size of the heading level; bold is set
    // whatever the format bits say.
    run.size = parse_lexical_font_size(style).value_or(size);
    run.bold = true;
    run.italic = bits & 2;
    run.underline = bits & 8;
    runs.push_back(std::move(run));
  }
  if (runs.empty()) return;
  spacer(b, 3, 0);
  b.push_runs_impl(runs, alignment(node), 0, 0);
  spacer(b, 0, 2);
  b.mark_content();
}

// Flattens each cell to one string and hands the builder a header row, body rows and equal column
// widths. Rows and cells of other node types are skipped, and a table left without rows adds
// nothing.
void render_table(ReportPdfBuilder& b, const Json& node, const RenderContext& ctx) {
  struct Row {
    std::vector<std::string> cells;
    bool header = false;
  };
  std::vector<Row> rows;
  for (const Json& tr : children_of(node)) {
    if (string_of(tr, "type") != "tablerow") continue;
    Row row;
    for (const Json& td : children_of(tr)) {
      if (string_of(td, "type") != "tablecell") continue;
      // One cell with the lowest bit of headerState set makes the whole row a header candidate.
      if (auto h = non_negative(member(td, "headerState")); h && (*h & 1)) row.header = true;
      std::string text;
      for (const Json& part : children_of(td)) {
        std::string type = string_of(part, "type");
        if (type == "text") {
          text += expand(string_of(part, "text"), ctx.tokens);
        } else if (type == "paragraph") {
          // Keeps the words of neighbouring paragraphs in a cell apart; the first one gets no
          // leading blank.
          if (!text.empty()) text += ' ';
          text += expand(collect_plain_text(children_of(part)), ctx.tokens);
        } else {
          std::string plain = collect_plain_text(children_of(part));
          if (!plain.empty()) text += expand(plain, ctx.tokens);
        }
      }
      row.cells.push_back(softbreak_cell(text));
    }
    // Dropping rows without cells also guarantees that headers is not empty when the widths are
    // divided below.
    if (!row.cells.empty()) rows.push_back(std::move(row));
  }
  if (rows.empty()) return;
  // The first marked row becomes the header, or row 0 when none is marked. The others keep their
  // order in the body, so with the header at index 2 the body is rows 0, 1, 3 and so on.
  std::size_t header_at = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].header) {
      header_at = i;
      break;
    }
  std::vector<std::string> headers = std::move(rows[header_at].cells);
  std::vector<std::vector<std::string>> body;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (i != header_at) body.push_back(std::move(rows[i].cells));
  // Whole percentages: three columns get 33 each. Above 100 columns the width is given as 0.
  std::uint32_t pct = headers.size() > 100 ? 0 : static_cast<std::uint32_t>(100 / headers.size());
  std::vector<std::uint32_t> widths(headers.size(), pct);
  b.add_table_colored(std::move(headers), std::move(body), widths, {}, std::nullopt);
}

// The chart picture's bytes from its data URL.
std::expected<std::string, std::string> chart_bytes(std::string_view url) {
  // The prefix is only cut off, and its picture type is not used, since decode_image goes by the
  // bytes. A string without either prefix is decoded as it stands.
  for (std::string_view prefix : {"data:image/jpeg;base64,", "data:image/png;base64,"})
    if (url.substr(0, prefix.size()) == prefix) {
      url.remove_prefix(prefix.size());
      break;
    }
  auto bytes = util::decode_base64(url);
  if (!bytes) return std::unexpected(fmt::format("image base64 decode: {}", bytes.error()));
  return bytes;
}

// A chart never fails the document: when the picture is missing or cannot be decoded, a
// placeholder with its id takes its place, and a decoding failure is also written to stderr.
void render_chart(ReportPdfBuilder& b, const std::string& id, const RenderContext& ctx) {
  auto it = ctx.chart_images.find(id);
  if (it == ctx.chart_images.end()) {
    b.add_graph_placeholder(id);
    return;
  }
  auto bytes = chart_bytes(it->second);
  std::expected<pdf_builder::DecodedImage, std::string> image = std::unexpected(std::string());
  if (bytes) {
    image = pdf_builder::decode_image(*bytes);
    if (!image) image = std::unexpected(fmt::format("image load: {}", image.error()));
  } else {
    image = std::unexpected(bytes.error());
  }
  if (!image) {
    std::fprintf(stderr, "[PDF] graph image embed failed for %s: %s\n", id.c_str(), image.error().c_str());
    std::fflush(stderr);
    b.add_graph_placeholder(id);
    return;
  }
  b.elements().push_back(std::make_unique<pdf_builder::ImageElement>(std::move(*image), pdf_builder::Padding{2, 0, 2, 0}));
  b.mark_content();
}

// Draws the results of one search node, as a table or line by line depending on its resultView. An
// unknown node leaves a visible note and the document goes on; a failed table lookup or a stop
// ends it.
Result render_results(ReportPdfBuilder& b, const reports::PragmaToken& token, const RenderContext& ctx) {
  std::optional<std::uint8_t> size;
  // A pdf_fontsize that is no number from 0 to 255 leaves size unset, and log lines then use the
  // configured size.
  if (const std::string* fs = token.attr("pdf_fontsize")) size = small_decimal(*fs);
  const std::string* id_attr = token.attr("nodeId");
  // Without a nodeId attribute the whole attribute text serves as the id.
  std::string id = id_attr ? *id_attr : token.attr_text;
  const auto* node = ctx.tree.node(id);
  if (!node) {
    b.add_text_formatted(fmt::format("[Missing search node: {}]", id));
    return {};
  }
  if (node->resultView == regex_analysis::model::NodeResultView::table) {
    auto table = ctx.tables(*node);
    if (!table) return std::unexpected(table.error());
    if (table->headers.empty()) return {};
    for (auto& row : table->rows)
      for (auto& cell : row) {
        // Break opportunities are inserted before counting, so the total covers the text as it is
        // handed to the table.
        cell = softbreak_cell(cell);
        reports::check_report_size(ctx.tokens.expanded += cell.size());
      }
    b.add_table_colored(std::move(table->headers), std::move(table->rows), table->widths,
                        std::move(table->colours), size);
    return {};
  }
  std::uint8_t line_size = size.value_or(b.config().logFontSize);
  bool added = false;
  for (const auto& row : node->rows()) {
    // Asked before every row, so a node with many rows can be stopped partway through.
    if (reports::report_stopped(ctx.tokens.stop)) return std::unexpected(std::string(reports::kReportStopped));
    reports::check_report_size(ctx.tokens.expanded += row.displayText.size());
    auto runs = result_line_to_runs(row, line_size);
    if (!any_text(runs)) continue;
    b.push_runs_impl(runs, 0, 0, 1);
    added = true;
  }
  // One blank line closes the block, and only if at least one row had text.
  if (added) b.add_blank_line();
  return {};
}

}  // namespace

// Goes through the tree depth first. A line break becomes a newline, but nothing is put between
// sibling blocks, so two paragraphs "a" and "b" give "ab".
std::string collect_plain_text(const Json& children) {
  std::string out;
  if (!children.is_array()) return out;
  for (const Json& c : children) {
    std::string type = string_of(c, "type");
    if (type == "linebreak") {
      out += '\n';
    } else if (type == "text") {
      const Json* t = member(c, "text");
      if (t && t->is_string()) out += t->get<std::string>();
    } else {
      out += collect_plain_text(children_of(c));
    }
  }
  return out;
}

std::string softbreak_cell(std::string_view text) { return pdf::add_pdf_break_opportunities(text); }

std::optional<CellColor> parse_lexical_color(std::string_view style) { return css_color(style, "color:"); }

std::optional<CellColor> parse_lexical_bg_color(std::string_view style) {
  return css_color(style, "background-color:");
}

// The first font-size declaration decides. Trailing letters are cut off and the unit is not
// converted: "14px" and "14pt" both give 14, "12.5px" rounds to 13 and "300px" is held at 255.
// "50%" gives none.
std::optional<std::uint8_t> parse_lexical_font_size(std::string_view style) {
  for (std::string_view d : declarations(style)) {
    if (d.substr(0, 10) != "font-size:") continue;
    std::string_view value = util::trim_unicode(d.substr(10));
    while (!value.empty() && ((value.back() >= 'a' && value.back() <= 'z') || (value.back() >= 'A' && value.back() <= 'Z')))
      value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    // strtod needs a terminated string, which a view does not promise.
    std::string number(value);
    char* end = nullptr;
    double v = std::strtod(number.c_str(), &end);
    // Anything left after the number makes the value invalid, as does one too large for a double.
    if (end != number.c_str() + number.size() || !std::isfinite(v)) return std::nullopt;
    return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
  }
  return std::nullopt;
}

// Appends to runs, so the marker that render_list put there stays in front. A line break becomes a
// blank to keep the item in one block, and nested lists are left out because render_list draws
// them after the item.
void collect_list_item_runs(const Json& children, const reports::ReportTokenContext& tokens,
                            std::vector<TextRun>& runs) {
  if (!children.is_array()) return;
  for (const Json& c : children) {
    std::string type = string_of(c, "type");
    if (type == "linebreak") {
      runs.push_back(TextRun{" "});
    } else if (type == "text") {
      TextRun run = text_run(c, tokens);
      if (!run.text.empty()) runs.push_back(std::move(run));
    } else if (type != "list") {
      collect_list_item_runs(children_of(c), tokens, runs);
    }
  }
}

// A nested list follows directly below the item that holds it and counts its own positions from 1.
Result render_list(ReportPdfBuilder& b, const Json& node, const RenderContext& ctx) {
  bool numbered = string_of(node, "listType") == "number";
  std::uint64_t position = 0;
  for (const Json& item : children_of(node)) {
    ++position;
    if (string_of(item, "type") != "listitem") continue;
    std::string marker = "• ";
    // An item's own value wins over its place in the list. position counts every child, so an item
    // without a value in third place is numbered 3.
    if (numbered) marker = fmt::format("{}. ", non_negative(member(item, "value")).value_or(position));
    std::vector<TextRun> runs{TextRun{marker}};
    collect_list_item_runs(children_of(item), ctx.tokens, runs);
    b.push_runs_impl(runs, 0, 4, 1);
    for (const Json& child : children_of(item))
      if (string_of(child, "type") == "list")
        if (auto r = render_list(b, child, ctx); !r) return r;
  }
  return {};
}

// Nodes of an unknown type, or without one, add nothing and count as success.
Result render_top_level_node(ReportPdfBuilder& b, const Json& node, const RenderContext& ctx) {
  const Json* type_value = member(node, "type");
  if (!type_value || !type_value->is_string()) return {};
  const std::string type = type_value->get<std::string>();
  if (type == "list") return render_list(b, node, ctx);
  if (type == "quote") {
    std::string text = collect_plain_text(children_of(node));
    if (!util::trim_unicode(text).empty()) b.add_blockquote(text);
    return {};
  }
  if (type == "table") {
    render_table(b, node, ctx);
    return {};
  }
  if (type == "heading") {
    render_heading(b, node);
    return {};
  }
  if (type == "paragraph") return render_paragraph(b, node, ctx);
  // Columns are not set side by side: their blocks are drawn one below the other, first column
  // first, through this same function.
  if (type == "layout-columns") {
    for (const Json& column : children_of(node)) {
      const Json* blocks = member(column, "children");
      if (!blocks || !blocks->is_array()) continue;
      for (const Json& block : *blocks)
        if (auto r = render_top_level_node(b, block, ctx); !r) return r;
    }
  }
  return {};
}

// Cuts the line at the spans from decorated_spans, whose begin and end are byte offsets into
// displayText. Every run gets the given size; a span without a style stays plain.
std::vector<TextRun> result_line_to_runs(const regex_analysis::model::ResultLine& row, std::uint8_t size) {
  const std::string& text = row.displayText;
  auto plain = [&](std::size_t from, std::size_t to) {
    TextRun r{text.substr(from, to - from)};
    r.size = size;
    return r;
  };
  std::vector<TextRun> runs;
  for (const auto& span : reports::decorated_spans(row)) {
    TextRun r = plain(span.begin, span.end);
    if (const auto& d = span.style) {
      if (d->fgColor) r.colour = CellColor::from_hex(*d->fgColor);
      if (d->bgColor) r.background = CellColor::from_hex(*d->bgColor);
      r.bold = d->bold;
      r.italic = d->italic;
      r.underline = d->underline;
    }
    runs.push_back(std::move(r));
  }
  const std::size_t n = text.size();
  // Without spans the whole line is one plain run, which is empty for an empty line;
  // render_results skips such a line through any_text.
  if (runs.empty()) return {plain(0, n)};
  return runs;
}

// Only one thing is drawn per call, chosen by kind and not by position: search results before a
// marker, a marker before a chart.
Result render_pragma(ReportPdfBuilder& b, std::string_view text, const RenderContext& ctx) {
  auto tokens = reports::find_pragma_tokens(text);
  // Markers and charts count only with a target, which is dereferenced below without another
  // check. The pointer leads into tokens, so it is good only within this call.
  auto first = [&](reports::PragmaKind kind, bool need_target) -> const reports::PragmaToken* {
    for (const auto& t : tokens)
      if (t.kind == kind && (!need_target || t.target())) return &t;
    return nullptr;
  };
  if (const auto* t = first(reports::PragmaKind::SearchResults, false)) return render_results(b, *t, ctx);
  if (const auto* t = first(reports::PragmaKind::Marker, true)) {
    auto it = ctx.markers_by_id.find(*t->target());
    // A marker id that is not in the map draws nothing and is no error.
    if (it != ctx.markers_by_id.end()) b.add_blockquote(pdf::marker_text(it->second, ctx.tree));
    return {};
  }
  if (const auto* t = first(reports::PragmaKind::Graph, true)) {
    render_chart(b, *t->target(), ctx);
    return {};
  }
  std::string expanded = expand(text, ctx.tokens);
  // Text that expansion leaves unchanged is not printed, so an unresolved token does not show up
  // in the PDF.
  if (expanded != text) b.add_text_formatted(expanded);
  return {};
}

}  // namespace pdf::lexical
