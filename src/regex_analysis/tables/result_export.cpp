#include "regex_analysis/tables/result_export.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "regex_analysis/tables/html_tables.hpp"
#include "regex_analysis/tables/pdf_table_data.hpp"
#include "regex_analysis/tables/plain_tables.hpp"
#include "regex_analysis/tables/table_cell.hpp"
#include "regex_analysis/tables/table_layout.hpp"
#include "regex_analysis/tables/table_view.hpp"
#include "regex_analysis/tables/text_blocks.hpp"
#include "regex_analysis/tables/view_rows.hpp"
#include "util/css_colour.hpp"
#include "util/html_escape.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

enum class Format { html, plain, table_csv, table_html, table_plain };

std::optional<Format> format_named(std::string_view name) {
  if (name == "html") return Format::html;
  if (name == "plain") return Format::plain;
  if (name == "table_csv") return Format::table_csv;
  if (name == "table_html") return Format::table_html;
  if (name == "table_plain") return Format::table_plain;
  return std::nullopt;
}

const std::string& row_text(const ResultLine& row) {
  return row.displayText.empty() ? row.originalText : row.displayText;
}

// Lowers a byte offset to the start of the character it falls in.
std::size_t char_start(std::string_view text, std::uint64_t offset) {
  std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(offset, text.size()));
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

void append_span(std::string& out, std::string_view style, std::string_view text) {
  if (style.empty())
    out += "<span>";
  else
    fmt::format_to(std::back_inserter(out), "<span style=\"{}\">", style);
  out += util::escape_html(text);
  out += "</span>";
}

// Appends "{name}:{colour}" after a ";" (none before the first piece) when
// the colour is a CSS colour.
void add_colour(std::string& style, std::string_view name, const std::optional<std::string>& colour) {
  if (!colour || !util::is_css_colour(*colour)) return;
  if (!style.empty()) style += ';';
  fmt::format_to(std::back_inserter(style), "{}:{}", name, *colour);
}

// The view rows chosen by `row_indexes`, in order, mapped to storage
// positions a page at a time so that a long pick is never copied whole.
std::expected<void, std::string> for_each_selected_row(const RegexNode& node,
                                                       const std::vector<std::uint64_t>& row_indexes,
                                                       const RowSink& sink) {
  if (row_indexes.empty()) return for_each_view_row(node, sink);
  const DiskResults* spilled = node.spill ? &*node.spill : nullptr;
  const auto order = spilled ? nullptr : table_view_order(node);
  const std::uint64_t length = spilled ? spilled->view_length() : order->size();
  std::vector<std::uint64_t> positions;
  positions.reserve(std::min(row_indexes.size(), kRowPage));
  for (std::size_t at = 0; at < row_indexes.size(); at += kRowPage) {
    const std::size_t end = std::min(row_indexes.size(), at + kRowPage);
    positions.clear();
    for (std::size_t k = at; k < end; ++k) {
      const std::uint64_t i = row_indexes[k];
      if (i >= length) continue;
      if (spilled)
        positions.push_back(spilled->view_order ? (*spilled->view_order)[i] : i);
      else
        positions.push_back((*order)[i]);
    }
    if (auto read = for_each_row_at(node, positions, sink); !read) return read;
  }
  return {};
}

std::vector<CellReader> readers_of(const std::vector<ExportColumnSpec>& columns) {
  std::vector<CellReader> out;
  for (const auto& c : columns) out.emplace_back(c.captureRef);
  return out;
}

// The spans of `line_to_html`, appended to `out`.
void append_line_html(std::string& out, std::string_view text, const std::vector<DecorationRange>& decorations) {
  if (decorations.empty()) {
    append_span(out, {}, text);
    return;
  }
  std::vector<const DecorationRange*> sorted;
  for (const auto& d : decorations) sorted.push_back(&d);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const DecorationRange* a, const DecorationRange* b) { return a->start < b->start; });
  std::size_t cursor = 0;
  std::string style;
  for (const DecorationRange* d : sorted) {
    // Clipped to what is not written yet, so that overlapping decorations
    // never repeat text.
    const std::size_t s = std::max(char_start(text, d->start), cursor);
    const std::size_t e = std::max(char_start(text, d->end), s);
    if (s > cursor) append_span(out, {}, text.substr(cursor, s - cursor));
    style.clear();
    add_colour(style, "color", d->fgColor);
    add_colour(style, "background-color", d->bgColor);
    if (d->underline) style += style.empty() ? "text-decoration:underline" : ";text-decoration:underline";
    append_span(out, style, text.substr(s, e - s));
    cursor = e;
  }
  if (cursor < text.size()) append_span(out, {}, text.substr(cursor));
}

// The cell of `capture_cell_html`, appended to `out`.
void append_capture_cell(std::string& out, const ResultLine& row, std::string_view capture_ref,
                         std::string_view cell) {
  out += "<td style=\"border:1px solid #ccc;padding:4px;";
  if (const CaptureCellStyle* s = capture_cell_style(row, capture_ref)) {
    std::string style;
    add_colour(style, "color", s->fgColor);
    add_colour(style, "background-color", s->bgColor);
    if (!style.empty()) {
      out += ';';
      out += style;
    }
  }
  out += "\">";
  out += util::escape_html(cell);
  out += "</td>";
}

// The text before and after the body of the HTML document titled `title`.
std::pair<std::string, std::string> html_doc_ends(std::string_view title) {
  std::string doc = wrap_html_doc(title, {});
  const std::size_t tail = doc.rfind("</body>");
  return {doc.substr(0, tail), doc.substr(tail)};
}

// The export written into `plain` and `html` as it is rendered, a row at a
// time, so that nothing of the answer is held twice.
std::expected<void, std::string> write_export(const RegexNode& node, Format format,
                                              const std::vector<ExportColumnSpec>& columns,
                                              const std::vector<std::uint64_t>& row_indexes, TextBlocks& plain,
                                              TextBlocks& html) {
  const auto each = [&](const RowSink& sink) { return for_each_selected_row(node, row_indexes, sink); };
  const auto readers = readers_of(columns);
  std::string& p = plain.buffer();
  std::string& h = html.buffer();
  bool first = true;
  auto next_line = [&](std::string& text) {
    if (!first) text += '\n';
    first = false;
  };

  switch (format) {
    case Format::plain:
      return each([&](const ResultLine& row) {
        next_line(p);
        p += row_text(row);
        plain.flush_if_full();
      });
    case Format::html: {
      const auto [head, tail] = html_doc_ends("Results");
      h += head;
      h += "<pre style=\"font-family:monospace;white-space:pre-wrap;\">";
      auto read = each([&](const ResultLine& row) {
        if (!first) h += '\n';
        next_line(p);
        p += row_text(row);
        h += "<div>";
        append_line_html(h, row_text(row), row.decorations);
        h += "</div>";
        plain.flush_if_full();
        html.flush_if_full();
      });
      h += "</pre>";
      h += tail;
      return read;
    }
    case Format::table_csv:
      for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) p += ',';
        append_csv_field(p, columns[i].header);
      }
      return each([&](const ResultLine& row) {
        p += '\n';
        for (std::size_t i = 0; i < readers.size(); ++i) {
          if (i) p += ',';
          append_csv_field(p, readers[i].read(row));
        }
        plain.flush_if_full();
      });
    case Format::table_plain: {
      std::vector<std::string> headers;
      for (const auto& c : columns) headers.push_back(c.header);
      if (headers.empty()) return {};  // no column, no table (the rows are not read)
      FixedWidthLayout layout(headers);
      std::vector<std::string> cells(readers.size());
      auto cells_of = [&](const ResultLine& row) -> const std::vector<std::string>& {
        for (std::size_t i = 0; i < readers.size(); ++i) cells[i].assign(readers[i].read(row));
        return cells;
      };
      auto read = each([&](const ResultLine& row) { layout.measure(cells_of(row)); });
      if (!read) return read;
      layout.write_head(p);
      return each([&](const ResultLine& row) {
        layout.write_line(p, cells_of(row));
        plain.flush_if_full();
      });
    }
    case Format::table_html: {
      if (node.tableConfig && node.tableConfig->subRowMode) {
        auto sub_plain = render_table_sub_rows_plain(node, *node.tableConfig);
        if (!sub_plain) return std::unexpected(sub_plain.error());
        p = std::move(*sub_plain);
        auto table = render_table_sub_rows_html_styled(node, node.tableConfig->columns, std::nullopt);
        if (!table) return std::unexpected(table.error());
        h = wrap_html_doc("Table", *table);
        return {};
      }
      const auto [head, tail] = html_doc_ends("Table");
      h += head;
      h += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"0\"><thead><tr>";
      for (const auto& c : columns)
        fmt::format_to(std::back_inserter(h), "<th style=\"text-align:left;border:1px solid #ccc;padding:4px;\">{}</th>",
                       util::escape_html(c.header));
      h += "</tr></thead><tbody>";
      auto read = each([&](const ResultLine& row) {
        next_line(p);
        h += "<tr>";
        for (std::size_t i = 0; i < columns.size(); ++i) {
          const std::string_view cell = readers[i].read(row);
          if (i) p += " | ";
          p += cell;
          append_capture_cell(h, row, columns[i].captureRef, cell);
        }
        h += "</tr>";
        plain.flush_if_full();
        html.flush_if_full();
      });
      h += "</tbody></table>";
      h += tail;
      return read;
    }
  }
  return {};
}

}  // namespace

std::string line_to_html(std::string_view text, const std::vector<DecorationRange>& decorations) {
  std::string out;
  out.reserve(text.size() * 2);
  append_line_html(out, text, decorations);
  return out;
}

std::string capture_cell_html(const ResultLine& row, std::string_view capture_ref) {
  std::string out;
  append_capture_cell(out, row, capture_ref, CellReader(capture_ref).read(row));
  return out;
}

std::expected<ExportResult, std::string> export_results(const RegexNode& node, std::string_view format,
                                                        const std::vector<ExportColumnSpec>& columns,
                                                        const std::vector<std::uint64_t>& row_indexes) {
  const auto chosen = format_named(format);
  if (!chosen) return std::unexpected(fmt::format("Unknown export format: {}", format));
  TextBlocks plain, html;
  if (auto written = write_export(node, *chosen, columns, row_indexes, plain, html); !written)
    return std::unexpected(written.error());
  return ExportResult{plain.take(), html.take()};
}

}  // namespace regex_analysis::tables
