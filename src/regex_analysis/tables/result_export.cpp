#include "regex_analysis/tables/result_export.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "regex_analysis/tables/html_tables.hpp"
#include "regex_analysis/tables/pdf_table_data.hpp"
#include "regex_analysis/tables/plain_tables.hpp"
#include "regex_analysis/tables/table_cell.hpp"
#include "regex_analysis/tables/table_layout.hpp"
#include "regex_analysis/tables/table_view.hpp"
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

// The view rows chosen by `row_indexes`, in order.
std::expected<void, std::string> for_each_selected_row(const RegexNode& node,
                                                       const std::vector<std::uint64_t>& row_indexes,
                                                       const RowSink& sink) {
  if (row_indexes.empty()) return for_each_view_row(node, sink);
  std::vector<std::uint64_t> positions;
  positions.reserve(row_indexes.size());
  if (node.spill) {
    const DiskResults& h = *node.spill;
    for (const std::uint64_t i : row_indexes)
      if (i < h.view_length()) positions.push_back(h.view_order ? (*h.view_order)[i] : i);
  } else {
    const auto order = table_view_order(node);
    for (const std::uint64_t i : row_indexes)
      if (i < order->size()) positions.push_back((*order)[i]);
  }
  return for_each_row_at(node, positions, sink);
}

std::vector<CellReader> readers_of(const std::vector<ExportColumnSpec>& columns) {
  std::vector<CellReader> out;
  for (const auto& c : columns) out.emplace_back(c.captureRef);
  return out;
}

}  // namespace

std::string line_to_html(std::string_view text, const std::vector<DecorationRange>& decorations) {
  std::string out;
  out.reserve(text.size() * 2);
  if (decorations.empty()) {
    append_span(out, {}, text);
    return out;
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
  return out;
}

std::string capture_cell_html(const ResultLine& row, std::string_view capture_ref) {
  std::string style = "border:1px solid #ccc;padding:4px;";
  if (const CaptureCellStyle* s = capture_cell_style(row, capture_ref)) {
    add_colour(style, "color", s->fgColor);
    add_colour(style, "background-color", s->bgColor);
  }
  return fmt::format("<td style=\"{}\">{}</td>", style,
                     util::escape_html(CellReader(capture_ref).read(row)));
}

std::expected<ExportResult, std::string> export_results(const RegexNode& node, std::string_view format,
                                                        const std::vector<ExportColumnSpec>& columns,
                                                        const std::vector<std::uint64_t>& row_indexes) {
  const auto chosen = format_named(format);
  if (!chosen) return std::unexpected(fmt::format("Unknown export format: {}", format));
  ExportResult out;
  const auto each = [&](const RowSink& sink) { return for_each_selected_row(node, row_indexes, sink); };
  const auto readers = readers_of(columns);
  std::expected<void, std::string> read;
  bool first = true;
  auto next_line = [&](std::string& text) {
    if (!first) text += '\n';
    first = false;
  };

  switch (*chosen) {
    case Format::plain:
    case Format::html: {
      std::string body;
      read = each([&](const ResultLine& row) {
        const bool was_first = first;
        next_line(out.plain);
        out.plain += row_text(row);
        if (*chosen == Format::html) {
          if (!was_first) body += '\n';
          body += "<div>";
          body += line_to_html(row_text(row), row.decorations);
          body += "</div>";
        }
      });
      if (read && *chosen == Format::html)
        out.html = wrap_html_doc(
            "Results", fmt::format("<pre style=\"font-family:monospace;white-space:pre-wrap;\">{}</pre>", body));
      break;
    }
    case Format::table_csv: {
      for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) out.plain += ',';
        append_csv_field(out.plain, columns[i].header);
      }
      read = each([&](const ResultLine& row) {
        out.plain += '\n';
        for (std::size_t i = 0; i < readers.size(); ++i) {
          if (i) out.plain += ',';
          append_csv_field(out.plain, readers[i].read(row));
        }
      });
      break;
    }
    case Format::table_plain: {
      std::vector<std::string> headers;
      for (const auto& c : columns) headers.push_back(c.header);
      if (headers.empty()) break;  // no column, no table (the rows are not read)
      FixedWidthLayout layout(headers);
      std::vector<std::string> cells(readers.size());
      auto cells_of = [&](const ResultLine& row) -> const std::vector<std::string>& {
        for (std::size_t i = 0; i < readers.size(); ++i) cells[i].assign(readers[i].read(row));
        return cells;
      };
      read = each([&](const ResultLine& row) { layout.measure(cells_of(row)); });
      if (!read) break;
      layout.write_head(out.plain);
      read = each([&](const ResultLine& row) { layout.write_line(out.plain, cells_of(row)); });
      break;
    }
    case Format::table_html: {
      if (node.tableConfig && node.tableConfig->subRowMode) {
        auto plain = render_table_sub_rows_plain(node, *node.tableConfig);
        if (!plain) return std::unexpected(plain.error());
        auto table = render_table_sub_rows_html_styled(node, node.tableConfig->columns, std::nullopt);
        if (!table) return std::unexpected(table.error());
        out.plain = std::move(*plain);
        out.html = wrap_html_doc("Table", *table);
        break;
      }
      std::string head, body;
      for (const auto& c : columns)
        fmt::format_to(std::back_inserter(head), "<th style=\"text-align:left;border:1px solid #ccc;padding:4px;\">{}</th>",
                       util::escape_html(c.header));
      read = each([&](const ResultLine& row) {
        next_line(out.plain);
        body += "<tr>";
        for (std::size_t i = 0; i < columns.size(); ++i) {
          if (i) out.plain += " | ";
          out.plain += readers[i].read(row);
          body += capture_cell_html(row, columns[i].captureRef);
        }
        body += "</tr>";
      });
      if (read)
        out.html = wrap_html_doc(
            "Table", fmt::format("<table border=\"1\" cellspacing=\"0\" cellpadding=\"0\"><thead><tr>{}</tr></thead>"
                                 "<tbody>{}</tbody></table>",
                                 head, body));
      break;
    }
  }
  if (!read) return std::unexpected(read.error());
  return out;
}

}  // namespace regex_analysis::tables
