/*
 * Collects a document as a list of layout elements and renders them in one go at the end. The add
 * methods turn text into paragraphs and tables, with add_markdown reading its lines and passing
 * them to the others; pipe tables and ready-made tables meet in add_table_colored. Whether the
 * document counts as empty is kept in has_content_, apart from the element list, which is never
 * empty. Finishing uses up the builder and gives back its fonts.
 */
#include "pdf/report_pdf_builder.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "pdf/table.hpp"
#include "util/text.hpp"
#include "util/unicode_space.hpp"

namespace pdf_builder {

namespace {

// Removes "**" and "__", then every "*" and "`".
std::string clean(std::string_view text) {
  // Single underscores stay, so "max_size" is kept while "__init__" becomes "init".
  std::string s = util::replace_all(text, "**", "");
  s = util::replace_all(s, "__", "");
  std::erase(s, '*');
  std::erase(s, '`');
  return s;
}

TextStyle sized(double size, bool bold = false, bool italic = false) {
  TextStyle s;
  s.size_pt = size;
  s.bold = bold;
  s.italic = italic;
  return s;
}

// substr stops at the end of a short text, so a line shorter than the prefix simply fails to
// match.
bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The space after the bar counts: "|a|b|" is read as plain text.
bool is_table_line(std::string_view line) { return starts(line, "| ") || starts(line, "|---"); }

// The cells of a pipe-table line: split at "|" not escaped by "\", the
// outer bars dropped, "\|" read as "|", each cell trimmed.
std::vector<std::string> pipe_cells(std::string_view line) {
  // For "| a | b\|c |" the outer bars go first, then the split gives "a" and "b|c". A last bar
  // with a backslash before it belongs to the cell and stays.
  if (starts(line, "|")) line.remove_prefix(1);
  if (line.size() >= 1 && line.back() == '|' && !(line.size() >= 2 && line[line.size() - 2] == '\\'))
    line.remove_suffix(1);
  std::vector<std::string> cells;
  std::string cur;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
      cur += '|';
      ++i;
    } else if (line[i] == '|') {
      cells.emplace_back(util::trim_unicode(cur));
      cur.clear();
    } else {
      cur += line[i];
    }
  }
  // The last cell has no bar after it, so it is added here; even an empty line gives one empty
  // cell.
  cells.emplace_back(util::trim_unicode(cur));
  return cells;
}

// True when all cells are three or more dashes with an optional colon at either end: ":---:"
// passes, ":--" does not. The empty check before back() is needed for a cell that is a lone colon.
bool is_separator_row(const std::vector<std::string>& cells) {
  for (const auto& c : cells) {
    std::string_view v = c;
    if (starts(v, ":")) v.remove_prefix(1);
    if (!v.empty() && v.back() == ':') v.remove_suffix(1);
    if (v.size() < 3 || v.find_first_not_of('-') != std::string_view::npos) return false;
  }
  return !cells.empty();
}

// Counts UTF-8 characters by leaving out continuation bytes (binary 10xxxxxx), so "é" counts once
// although it takes two bytes.
std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

std::vector<std::uint32_t> text_column_weights(const std::vector<std::string>& headers,
                                               const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::uint32_t> widths;
  // Rows may be shorter than the headers; cells beyond the last header have no influence.
  for (std::size_t c = 0; c < headers.size(); ++c) {
    std::size_t longest = std::min<std::size_t>(80, char_count(headers[c]));
    for (const auto& r : rows)
      if (c < r.size()) longest = std::max(longest, std::min<std::size_t>(80, char_count(r[c])));
    // Longest texts of 4 and 64 characters weigh 200 and 800, a ratio of 1 to 4 instead of 1 to
    // 16. The cap of 80 gives at most 894, and an empty column still gets 100.
    widths.push_back(static_cast<std::uint32_t>(std::lround(100 * std::sqrt(std::max<std::size_t>(1, longest)))));
  }
  return widths;
}

std::expected<ReportPdfBuilder, std::string> ReportPdfBuilder::try_new_with_config(
    PdfConfig config, const std::optional<std::filesystem::path>& bundle, FontSets& fonts) {
  // The font is looked up first, so a failure returns before a font set is borrowed.
  auto family = find_font(config, bundle);
  if (!family) return std::unexpected(family.error());
  ReportPdfBuilder b;
  b.fonts_ = fonts.lend(*family);
  b.page_.paper = paper_size(config.pageSize);
  b.page_.margins = Padding{static_cast<double>(config.marginTopMm), static_cast<double>(config.marginRightMm),
                            static_cast<double>(config.marginBottomMm), static_cast<double>(config.marginLeftMm)};
  if (config.showPageNumbers || !config.headerText.empty()) {
    std::string header = config.headerText;
    bool numbers = config.showPageNumbers;
    // The function holds its own copies of the header text and the flag, because it outlives this
    // call and config is moved away below. Without numbers and header text no function is set.
    b.page_.header = [header, numbers](int page) -> std::optional<std::string> {
      if (numbers && !header.empty()) return fmt::format("{}  —  Page {}", header, page);
      if (numbers) return fmt::format("Page {}", page);
      return header;
    };
  }
  // This element is in the list from the start, so an empty document cannot be told from the list;
  // has_content_ tells it.
  b.elements_.push_back(std::make_unique<FontCacheWarmer>());
  b.has_content_ = false;
  b.config_ = std::move(config);
  return b;
}

// Does not touch has_content_: callers with visible text set it themselves, while blank lines and
// spacers leave it alone.
void ReportPdfBuilder::add_paragraph(std::vector<StyledText> texts, Padding padding, std::optional<double> size) {
  elements_.push_back(std::make_unique<Paragraph>(std::move(texts), Align::Left, padding, size));
}

void ReportPdfBuilder::add_heading(std::string_view text, int level) {
  double size = level <= 1 ? 18 : level == 2 ? 15 : level == 3 ? 13 : 12;
  // The padding is given as top, right, bottom, left in mm: 3 above and 2 below.
  add_paragraph({{std::string(text), sized(size, true)}}, Padding{3, 0, 2, 0}, size);
  has_content_ = true;
}

// Not counted as content, so a document of blank lines alone still gets the "(empty report)" text.
void ReportPdfBuilder::add_blank_line() { add_paragraph({{"", {}}}, Padding{1, 0, 1, 0}, std::nullopt); }

void ReportPdfBuilder::add_blockquote(std::string_view text) {
  double size = config_.bodyFontSize;
  add_paragraph({{"  " + std::string(text), sized(size, false, true)}}, Padding{1, 0, 1, 0}, size);
  has_content_ = true;
}

void ReportPdfBuilder::add_text_formatted(std::string_view text) {
  // Blank text adds nothing, not even a gap; other text is added untrimmed.
  if (util::trim_unicode(text).empty()) return;
  double size = config_.bodyFontSize;
  add_paragraph({{std::string(text), sized(size)}}, Padding{0, 0, 1, 0}, size);
  has_content_ = true;
}

void ReportPdfBuilder::add_graph_placeholder(std::string_view chart_id) {
  double size = config_.bodyFontSize;
  add_paragraph({{fmt::format("[Chart ({}) — see HTML view]", chart_id), sized(size, false, true)}},
                Padding{2, 0, 2, 0}, size);
  has_content_ = true;
}

void ReportPdfBuilder::add_markdown(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  // A final newline makes no extra line: "a\n" gives one line, "a\n\n" gives two. The "\r" of a
  // Windows line end is cut off.
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Leading white space is trimmed before the tests, so nested list items come out at the same
    // depth as outer ones. The prefixes include their space: "## x" does not match "# ", and
    // "**x**" is text, not a list item.
    std::string_view line = util::trim_unicode(lines[i]);
    if (line.empty()) {
      add_blank_line();
    } else if (starts(line, "# ")) {
      add_heading(clean(line.substr(2)), 1);
    } else if (starts(line, "## ")) {
      add_heading(clean(line.substr(3)), 2);
    } else if (starts(line, "### ")) {
      add_heading(clean(line.substr(4)), 3);
    } else if (starts(line, "#### ")) {
      add_heading(clean(line.substr(5)), 4);
    } else if (starts(line, "```") || starts(line, "~~~")) {
      // Only the fence lines are dropped; the lines between them are read like the rest.
      continue;
    } else if (starts(line, "> ")) {
      add_blockquote(clean(line.substr(2)));
    } else if (starts(line, "- ") || starts(line, "* ")) {
      double size = config_.bodyFontSize;
      add_paragraph({{"  • " + clean(line.substr(2)), sized(size)}}, Padding{0, 0, 1, 4}, size);
      has_content_ = true;
    } else if (is_table_line(line)) {
      // A run of table lines becomes one table.
      std::vector<std::string> block;
      while (i < lines.size() && is_table_line(util::trim_unicode(lines[i])))
        block.emplace_back(util::trim_unicode(lines[i++]));
      --i;
      add_pipe_table(block);
    } else {
      add_text_formatted(clean(line));
    }
  }
}

void ReportPdfBuilder::add_pipe_table(const std::vector<std::string>& lines) {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  bool have_header = false;
  for (const auto& line : lines) {
    auto cells = pipe_cells(line);
    // Separator rows are dropped wherever they stand, and the first other row becomes the header.
    // A block of separators alone leaves no headers and adds nothing.
    if (is_separator_row(cells)) continue;
    for (auto& c : cells) c = clean(c);
    if (!have_header) {
      headers = std::move(cells);
      have_header = true;
    } else {
      rows.push_back(std::move(cells));
    }
  }
  if (headers.empty()) return;
  // The weights are taken while the texts are still here; the next call moves them out.
  auto widths = text_column_weights(headers, rows);
  add_table_colored(std::move(headers), std::move(rows), widths, {}, std::nullopt);
}

void ReportPdfBuilder::push_runs_impl(const std::vector<TextRun>& runs, std::uint8_t alignment,
                                      std::uint8_t left_indent_mm, std::uint8_t space_below_mm) {
  // Empty runs are dropped first, so they can neither choose the paragraph kind nor add an empty
  // element.
  std::vector<TextRun> kept;
  for (const auto& r : runs)
    if (!r.text.empty()) kept.push_back(r);
  if (kept.empty()) return;
  Align align = alignment == 1 ? Align::Right : alignment == 2 ? Align::Center : Align::Left;
  // One underlined or highlighted run sends the whole paragraph to InlineParagraph; otherwise the
  // runs become a Paragraph with the same alignment, indent and space below.
  bool inline_styles = std::any_of(kept.begin(), kept.end(), [](const TextRun& r) {
    return r.underline || r.background.has_value();
  });
  if (inline_styles) {
    elements_.push_back(std::make_unique<InlineParagraph>(kept, config_.bodyFontSize, align, left_indent_mm, 0,
                                                          space_below_mm));
  } else {
    std::vector<StyledText> texts;
    for (const auto& r : kept) texts.push_back(styled_run(r, config_.bodyFontSize));
    elements_.push_back(std::make_unique<Paragraph>(
        std::move(texts), align, Padding{0, 0, static_cast<double>(space_below_mm), static_cast<double>(left_indent_mm)},
        static_cast<double>(config_.bodyFontSize)));
  }
  has_content_ = true;
}

void ReportPdfBuilder::add_table_colored(std::vector<std::string> headers,
                                         std::vector<std::vector<std::string>> rows,
                                         const std::vector<std::uint32_t>& widths, CellColors colors,
                                         std::optional<std::uint8_t> font_size) {
  if (headers.empty()) return;
  const std::uint8_t size = font_size ? *font_size : config_.tableFontSize;
  std::vector<double> weights;
  // This must come before the headers are moved into the shared data, since it reads their count.
  for (std::size_t c = 0; c < headers.size(); ++c)
    weights.push_back(widths.size() == headers.size() ? (widths[c] == 0 ? 1.0 : widths[c]) : 1.0);
  struct Data {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    CellColors colors;
  };
  // Both cell makers are stored in the Table and outlive this call, so they share ownership of the
  // texts and colours instead of referring to locals.
  auto data = std::make_shared<Data>(Data{std::move(headers), std::move(rows), std::move(colors)});
  const double sz = size;
  auto make_header = [data, sz]() {
    Table::Cells cells;
    for (const auto& h : data->headers)
      cells.push_back(std::make_unique<Paragraph>(std::vector<StyledText>{{h, sized(sz, true)}}, Align::Left,
                                                  Padding{1, 1, 1, 1}, sz));
    return cells;
  };
  auto make_row = [data, size, sz](std::size_t i) {
    Table::Cells cells;
    const auto& row = data->rows[i];
    // The headers set the number of cells: a short row is filled up with empty ones and extra
    // cells are left out. The text is copied, not moved, so the same row can be made again.
    for (std::size_t c = 0; c < data->headers.size(); ++c) {
      std::string text = c < row.size() ? row[c] : std::string();
      CellColorEntry entry;
      // The colour grid may have fewer rows or columns than the table; cells outside it get the
      // default style.
      if (i < data->colors.size() && c < data->colors[i].size()) entry = data->colors[i][c];
      // A background needs the highlighted cell; a text colour alone fits in the style of a normal
      // paragraph.
      if (entry && entry->second) {
        cells.push_back(std::make_unique<HighlightedTableCell>(std::move(text), size, entry->first, *entry->second));
      } else {
        TextStyle style = sized(sz);
        if (entry) style.color = entry->first;
        cells.push_back(std::make_unique<Paragraph>(std::vector<StyledText>{{std::move(text), style}},
                                                    Align::Left, Padding{1, 1, 1, 1}, sz));
      }
    }
    return cells;
  };
  // Counted from the shared data, because rows itself has been moved from.
  std::size_t count = data->rows.size();
  elements_.push_back(std::make_unique<Table>(std::move(weights), make_header, count, make_row));
  add_paragraph({{"", {}}}, Padding{2, 0, 0, 0}, std::nullopt);
  has_content_ = true;
}

// Same rendering as finish_noting, but the warning about missing characters is dropped.
std::expected<std::string, std::string> ReportPdfBuilder::finish() && {
  auto made = std::move(*this).finish_noting();
  if (!made) return std::unexpected(made.error());
  return std::move(made->bytes);
}

std::expected<regex_analysis::reports::PdfBytes, std::string> ReportPdfBuilder::finish_noting() && {
  if (!has_content_) add_paragraph({{"(empty report)", {}}}, Padding{}, std::nullopt);
  std::set<std::uint32_t> missing;
  auto bytes = render_document(*fonts_, page_, "Report", config_.lineSpacing, elements_, &missing);
  fonts_.reset();  // the faces serve the next document at once
  // Tested after the fonts are released, so a failed rendering gives them back just as early.
  if (!bytes) return std::unexpected(bytes.error());
  return regex_analysis::reports::PdfBytes{std::move(*bytes), missing_glyphs_warning(missing)};
}

}  // namespace pdf_builder
