#include "regex_analysis/tables/result_export.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

#include "regex_analysis/spill/compact_record.hpp"
#include "regex_analysis/spill/record_parts.hpp"
#include "regex_analysis/spill/records_at.hpp"
#include "regex_analysis/tables/csv_field.hpp"
#include "regex_analysis/tables/export_parts.hpp"
#include "regex_analysis/tables/html_tables.hpp"
#include "regex_analysis/tables/pdf_table_data.hpp"
#include "regex_analysis/tables/plain_tables.hpp"
#include "regex_analysis/tables/table_cell.hpp"
#include "regex_analysis/tables/table_layout.hpp"
#include "regex_analysis/tables/table_view.hpp"
#include "regex_analysis/tables/text_blocks.hpp"
#include "regex_analysis/tables/view_rows.hpp"
#include "util/cpu_pool.hpp"
#include "util/css_colour.hpp"
#include "util/html_escape.hpp"
#include "util/json_string.hpp"
#include "util/run_parts.hpp"
#include "util/side_task.hpp"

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

std::string_view row_text(const spill::CompactRecord& record) {
  return record.display_text.empty() ? record.original_text : record.display_text;
}

// The cell a column of group `group` reads from a record without scoped
// captures, as `CellReader` reads it from the row.
std::string_view group_cell(const spill::CompactRecord& record, std::uint64_t group) {
  if (group == 0) return record.display_text;
  return group < record.captures.size() ? record.captures[group] : std::string_view{};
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

// The cell of `capture_cell_html` in the style `s` (none when null),
// appended to `out`.
void append_capture_cell(std::string& out, const CaptureCellStyle* s, std::string_view cell) {
  out += "<td style=\"border:1px solid #ccc;padding:4px;";
  if (s) {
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

// Whether the export's stop (none: it never stops) is set.
bool stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

// Where an export's rows are written: the plain and the HTML text, and
// whether a row has been written before (for the line breaks between rows).
struct Out {
  TextBlocks& plain;
  TextBlocks& html;
  bool first = true;
  // A line feed before every row but the first.
  void line_break(std::string& text) const {
    if (!first) text += '\n';
  }
  void row_done() {
    first = false;
    plain.flush_if_full();
    html.flush_if_full();
  }
};

// Every record of a spill pair in storage order, rendered on all cores: the
// pair read in parts, each part's records rendered by a renderer of
// `make()` into blocks of its own, the blocks joined in order. A record in
// the writer's compact form is rendered from its text in place
// (`render.record`, which may decline it), any other is parsed and
// rendered whole (`render.row`). False, with nothing written, when the
// files do not match the index and the rows are to be read the sequential
// way.
template <class Make>
std::expected<bool, std::string> write_spilled_in_parts(const DiskResults& spill, TextBlocks& plain, TextBlocks& html,
                                                        bool first, const Make& make, const std::atomic<bool>* stop) {
  using Renderer = decltype(make());
  const auto ranges = spill::record_parts(spill.total_rows, min_range_rows());
  std::vector<std::unique_ptr<ExportPart>> parts;
  std::vector<std::unique_ptr<Renderer>> renders;
  std::vector<Out> outs;
  std::vector<spill::CompactRecord> records(ranges.size());
  outs.reserve(ranges.size());
  for (const auto& range : ranges) {
    auto& part = *parts.emplace_back(std::make_unique<ExportPart>());
    renders.emplace_back(new Renderer(make()));
    outs.push_back(Out{part.plain, part.html, first});
    if (range.to > range.from) first = false;
  }
  auto read = spill::for_each_record_in_parts(
      spill, ranges,
      [&](std::size_t part, std::uint64_t, std::string_view, ResultLine&& row) {
        if (stopped(stop)) return;
        renders[part]->row(row, outs[part]);
        outs[part].row_done();
      },
      [&](std::size_t part, std::uint64_t, std::string_view text) {
        // Once stopped, every record is passed over unparsed.
        if (stopped(stop)) return true;
        spill::CompactRecord& record = records[part];
        if (!spill::read_compact_record(text, record) || !renders[part]->record(record, outs[part])) return false;
        outs[part].row_done();
        return true;
      },
      spill::SkipOn::every_pair);
  if (!read) return std::unexpected(read.error());
  if (!*read) return false;
  for (auto& render : renders) render->finish();
  for (auto& part : parts) {
    plain.append(std::move(part->plain));
    html.append(std::move(part->html));
  }
  return true;
}

// The spilled rows of `positions` (picked, or in the handle's view order)
// rendered on all cores: the positions cut into ranges, each range's
// records read by their index entries and rendered as in
// `write_spilled_in_parts`, the ranges' blocks joined in order. False, with
// nothing written, when a record does not read cleanly (a fault, a blank
// record, a view position past the rows), and the rows are to be read one
// by one, which answers the fault as it always has.
template <class Make>
bool write_spilled_at_in_parts(const DiskResults& spill, const ExportPositions& positions, TextBlocks& plain,
                               TextBlocks& html, bool first, const Make& make, const std::atomic<bool>* stop) {
  const spill::RecordsAt records(spill);
  if (!records.is_open()) return false;
  std::atomic<bool> failed{false};
  TextBlocks parts_plain, parts_html;
  render_in_parts(positions, first, parts_plain, parts_html, [&](const ExportPositions& at, RowRange r, ExportPart& part) {
    Out out{part.plain, part.html, part.first};
    auto render = make();
    spill::CompactRecord record;
    spill::RecordsAt::Scratch scratch;
    std::vector<std::uint64_t> page;
    for (std::uint64_t k = r.from; k < r.to && !failed.load(std::memory_order_relaxed) && !stopped(stop);) {
      page.clear();
      for (; k < r.to && page.size() < kRowPage; ++k)
        if (const std::uint64_t p = at.at(k); p != ExportPositions::kSkip) page.push_back(p);
      records.read_all(page, scratch, [&](std::size_t, std::optional<std::string_view> text) {
        if (!text || failed.load(std::memory_order_relaxed)) return !(failed = true);
        if (!spill::read_compact_record(*text, record) || !render.record(record, out)) {
          auto row = read_result_line(*text);
          if (!row) return !(failed = true);
          render.row(*row, out);
        }
        out.row_done();
        return true;
      });
    }
    render.finish();
  });
  if (failed) return false;
  plain.append(std::move(parts_plain));
  html.append(std::move(parts_html));
  return true;
}

// Whether every entry of the handle's view order names a stored row.
bool view_order_in_rows(const DiskResults& spill) {
  return !spill.view_order || std::all_of(spill.view_order->begin(), spill.view_order->end(),
                                          [&](std::uint64_t p) { return p < spill.total_rows; });
}

// The view order an export of rows in memory reads them in: none for a
// view in storage order; the checked order when every view row is taken.
std::expected<std::shared_ptr<const ViewOrder>, std::string> rows_order(const RegexNode& node,
                                                                         const std::vector<std::uint64_t>& row_indexes) {
  if (view_is_storage_order(node)) return nullptr;
  if (row_indexes.empty()) return checked_table_view_order(node);
  return table_view_order(node);
}

// Renders one range of rows in memory with a renderer of `make()`.
template <class Make>
PartRenderer rows_in_memory(const Make& make, const std::atomic<bool>* stop) {
  return [&make, stop](const ExportPositions& at, RowRange r, ExportPart& part) {
    Out out{part.plain, part.html, part.first};
    auto render = make();
    for (std::uint64_t k = r.from; k < r.to && !stopped(stop); ++k) {
      const std::uint64_t p = at.at(k);
      if (p == ExportPositions::kSkip) continue;
      render.at(p, out);
      out.row_done();
    }
    render.finish();
  };
}

// The rows in memory at the indexes `span` of `positions` (all when the
// span is empty) rendered on all cores, a renderer of `make()` for each
// range; answers whether no row has been written yet.
template <class Make>
bool render_rows_in_memory(const ExportPositions& positions, RowRange span, bool first, TextBlocks& plain,
                           TextBlocks& html, const Make& make, const std::atomic<bool>* stop) {
  return render_in_parts(positions, first, plain, html, rows_in_memory(make, stop), span);
}

// Every row of `render`'s kind: spilled rows in storage order on all cores
// where the pair reads in parts, other spilled rows on all cores by their
// index entries where they read cleanly, else one by one as the store
// reads them (`render.row`), rows in memory by storage position on all
// cores (`render.at`), a renderer of `make()` for each range; `finish` ends
// each.
template <class Make>
std::expected<void, std::string> write_rows(const RegexNode& node, const std::vector<std::uint64_t>& row_indexes,
                                            TextBlocks& plain, TextBlocks& html, bool first, const Make& make,
                                            const std::atomic<bool>* stop) {
  if (node.spill) {
    if (row_indexes.empty() && !node.spill->view_order) {
      auto in_parts = write_spilled_in_parts(*node.spill, plain, html, first, make, stop);
      if (!in_parts) return std::unexpected(in_parts.error());
      if (*in_parts) return {};
    } else if (view_order_in_rows(*node.spill)) {
      // Picks past the view are passed over as one by one; the view's
      // positions all name rows.
      const auto& order = node.spill->view_order;
      const ExportPositions positions(order ? &*order : nullptr, row_indexes.empty() ? nullptr : &row_indexes,
                                      node.spill->total_rows);
      if (write_spilled_at_in_parts(*node.spill, positions, plain, html, first, make, stop)) return {};
    }
    Out out{plain, html, first};
    auto render = make();
    auto read = for_each_selected_row(node, row_indexes, [&](const ResultLine& row) {
      if (stopped(stop)) return;
      render.row(row, out);
      out.row_done();
    });
    render.finish();
    return read;
  }
  auto order = rows_order(node, row_indexes);
  if (!order) return std::unexpected(order.error());
  const ExportPositions positions(order->get(), row_indexes.empty() ? nullptr : &row_indexes, node.rows().size());
  render_rows_in_memory(positions, {}, first, plain, html, make, stop);
  return {};
}

// A renderer's reading of whole rows in memory, for the forms that need
// more of a row than its cells.
struct WholeRows {
  explicit WholeRows(const NodeRows& rows) : read(rows) {}
  RowReader read;
  void finish() {}
};

// The cells of the export's columns: from a row read whole, or straight
// from the store by position, a row's cells read together where the store
// can (its texts read once for all of them), else one by one.
class ColumnCells {
 public:
  ColumnCells(const NodeRows& rows, const std::vector<ExportColumnSpec>& columns)
      : rows_(rows), cursor_(std::make_unique<LogCursor>()) {
    for (const auto& c : columns) {
      of_rows_.emplace_back(c.captureRef);
      of_store_.emplace_back(rows, c.captureRef, cursor_.get());
      groups_.push_back(of_rows_.back().group());
    }
    cells_.resize(groups_.size());
  }
  std::size_t size() const { return of_rows_.size(); }
  std::string_view of(const ResultLine& row, std::size_t i) const { return of_rows_[i].read(row); }
  // Valid until a cell of another row is read.
  std::string_view at(std::uint64_t position, std::size_t i) {
    read_row(position);
    return together_ ? cells_[i] : of_store_[i].read(position);
  }
  // The text all the cells of the row at `position` are slices of, when
  // they were read together from one; else empty.
  std::string_view whole(std::uint64_t position) {
    read_row(position);
    return together_ ? whole_ : std::string_view();
  }
  std::string_view of(const spill::CompactRecord& record, std::size_t i) const {
    return group_cell(record, of_rows_[i].group());
  }

 private:
  void read_row(std::uint64_t position) {
    if (position == row_) return;
    row_ = position;
    together_ = rows_.group_texts(position, groups_, cells_, *cursor_, scratch_, &whole_);
  }

  const NodeRows& rows_;
  std::unique_ptr<LogCursor> cursor_;  // one read of a row's log bytes for all its cells
  std::vector<CellReader> of_rows_;
  std::vector<StoreCellReader> of_store_;
  std::vector<std::uint64_t> groups_;
  std::vector<std::string_view> cells_;
  std::string_view whole_;
  std::string scratch_;
  std::uint64_t row_ = UINT64_MAX;
  bool together_ = false;
};

// "plain": each row's text.
struct PlainLines : WholeRows {
  explicit PlainLines(const NodeRows& rows) : WholeRows(rows), rows(rows) {}
  const NodeRows& rows;
  LogCursor cursor;
  std::string scratch;
  void row(const ResultLine& r, Out& out) const {
    out.line_break(out.plain.buffer());
    out.plain.buffer() += row_text(r);
  }
  void at(std::uint64_t p, Out& out) {
    const std::string_view display = rows.display_text(p, cursor, scratch);
    if (display.empty()) return row(read(p), out);
    out.line_break(out.plain.buffer());
    out.plain.buffer() += display;
  }
  bool record(const spill::CompactRecord& r, Out& out) const {
    out.line_break(out.plain.buffer());
    out.plain.buffer() += row_text(r);
    return true;
  }
};

// "html": the plain lines, and each line with its decorations.
struct HtmlLines : WholeRows {
  using WholeRows::WholeRows;
  void row(const ResultLine& r, Out& out) const {
    std::string& h = out.html.buffer();
    out.line_break(h);
    out.line_break(out.plain.buffer());
    out.plain.buffer() += row_text(r);
    h += "<div>";
    append_line_html(h, row_text(r), r.decorations);
    h += "</div>";
  }
  void at(std::uint64_t p, Out& out) { row(read(p), out); }
  // A line without decorations is one span.
  bool record(const spill::CompactRecord& r, Out& out) const {
    if (r.decorated) return false;
    std::string& h = out.html.buffer();
    out.line_break(h);
    out.line_break(out.plain.buffer());
    out.plain.buffer() += row_text(r);
    h += "<div>";
    append_span(h, {}, row_text(r));
    h += "</div>";
    return true;
  }
};

// "table_csv": a line of quoted fields per row.
struct CsvLines {
  ColumnCells cells;
  std::string scratch;
  template <class Cell>
  void line(Out& out, const Cell& cell) {
    if (std::string* escaped = out.plain.escaped_text()) return escaped_line(*escaped, cell);
    std::string& p = out.plain.buffer();
    p += '\n';
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i) p += ',';
      append_csv_field(p, cell(i));
    }
  }
  // The line escaped for JSON as it is written: a field that stands for
  // itself in both forms as it is, any other quoted as it needs and then
  // escaped apart, which the commas and the line break around it allow.
  // With `plain`, every field is known to stand for itself.
  template <class Cell>
  void escaped_line(std::string& e, const Cell& cell, bool plain = false) {
    e += "\\n";
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i) e += ',';
      const std::string_view c = cell(i);
      if (plain || csv_field::is_plain_in_json(c)) {
        e += c;
        continue;
      }
      scratch.clear();
      append_csv_field(scratch, c);
      util::json::append_escaped(e, scratch);
    }
  }
  void row(const ResultLine& r, Out& out) {
    line(out, [&](std::size_t i) { return cells.of(r, i); });
  }
  void at(std::uint64_t p, Out& out) {
    const auto cell = [&](std::size_t i) { return cells.at(p, i); };
    if (std::string* escaped = out.plain.escaped_text()) return escaped_line(*escaped, cell, plain_in_json(p));
    line(out, cell);
  }
  bool record(const spill::CompactRecord& r, Out& out) {
    line(out, [&](std::size_t i) { return cells.of(r, i); });
    return true;
  }
  void finish() {}

 private:
  // Whether the cells of the row at `p` all stand for themselves, tested at
  // once on the stretch of their one text that holds them all, when that
  // stretch is hardly longer than they are (cells tested alone otherwise).
  bool plain_in_json(std::uint64_t p) {
    const std::string_view whole = cells.whole(p);
    if (whole.empty()) return false;
    std::size_t from = whole.size(), to = 0, bytes = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const std::string_view c = cells.at(p, i);
      if (c.empty()) continue;
      const auto at = static_cast<std::size_t>(c.data() - whole.data());
      from = std::min(from, at);
      to = std::max(to, at + c.size());
      bytes += c.size();
    }
    return from < to && to - from <= bytes + 8 * cells.size() &&
           csv_field::is_plain_in_json(whole.substr(from, to - from));
  }
};

// "table_plain": the rows' cells, measured (into the shared layout, under
// its lock) or written padded to the widths measured.
struct FixedWidthLines {
  ColumnCells cells;
  FixedWidthLayout& layout;
  std::mutex* measuring;  // null when writing
  FixedWidthLayout widths = layout;
  std::vector<std::string> line;
  template <class Cell>
  void take(Out& out, const Cell& cell) {
    line.resize(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) line[i].assign(cell(i));
    if (measuring)
      widths.measure(line);
    else
      layout.write_line(out.plain.buffer(), line);
  }
  void row(const ResultLine& r, Out& out) {
    take(out, [&](std::size_t i) { return cells.of(r, i); });
  }
  void at(std::uint64_t p, Out& out) {
    take(out, [&](std::size_t i) { return cells.at(p, i); });
  }
  bool record(const spill::CompactRecord& r, Out& out) {
    take(out, [&](std::size_t i) { return cells.of(r, i); });
    return true;
  }
  void finish() {
    if (!measuring) return;
    std::lock_guard guard(*measuring);
    layout.merge(widths);
  }
};

// "table_html" of a flat table: each row's cells joined by " | ", and a
// table line of styled cells.
struct HtmlTableLines : WholeRows {
  HtmlTableLines(const NodeRows& rows, const std::vector<ExportColumnSpec>& columns)
      : WholeRows(rows), columns(columns) {
    for (const auto& c : columns) readers.emplace_back(c.captureRef);
  }
  const std::vector<ExportColumnSpec>& columns;
  std::vector<CellReader> readers;
  void row(const ResultLine& r, Out& out) const {
    std::string& p = out.plain.buffer();
    std::string& h = out.html.buffer();
    out.line_break(p);
    h += "<tr>";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::string_view cell = readers[i].read(r);
      if (i) p += " | ";
      p += cell;
      append_capture_cell(h, capture_cell_style(r, columns[i].captureRef), cell);
    }
    h += "</tr>";
  }
  void at(std::uint64_t p, Out& out) { row(read(p), out); }
  // Cells without styles, taken from the record in place.
  bool record(const spill::CompactRecord& r, Out& out) const {
    if (r.styled) return false;
    std::string& p = out.plain.buffer();
    std::string& h = out.html.buffer();
    out.line_break(p);
    h += "<tr>";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::string_view cell = group_cell(r, readers[i].group());
      if (i) p += " | ";
      p += cell;
      append_capture_cell(h, nullptr, cell);
    }
    h += "</tr>";
    return true;
  }
};

// The request of one export: its node, rows, columns and where it writes.
struct Export {
  const RegexNode& node;
  const std::vector<ExportColumnSpec>& columns;
  const std::vector<std::uint64_t>& row_indexes;
  TextBlocks& plain;
  TextBlocks& html;
  const std::atomic<bool>* stop;
  template <class Make>
  std::expected<void, std::string> rows(const Make& make, bool first = true) const {
    return write_rows(node, row_indexes, plain, html, first, make, stop);
  }
};

std::expected<void, std::string> write_plain(const Export& e) {
  return e.rows([&] { return PlainLines(e.node.rows()); });
}

std::expected<void, std::string> write_html_lines(const Export& e) {
  const auto [head, tail] = html_doc_ends("Results");
  e.html.buffer() += head;
  e.html.buffer() += "<pre style=\"font-family:monospace;white-space:pre-wrap;\">";
  auto read = e.rows([&] { return HtmlLines(e.node.rows()); });
  e.html.buffer() += "</pre>";
  e.html.buffer() += tail;
  return read;
}

std::expected<void, std::string> write_csv(const Export& e) {
  std::string& p = e.plain.buffer();
  for (std::size_t i = 0; i < e.columns.size(); ++i) {
    if (i) p += ',';
    append_csv_field(p, e.columns[i].header);
  }
  return e.rows([&] { return CsvLines{ColumnCells(e.node.rows(), e.columns)}; });
}

std::expected<void, std::string> write_fixed_width(const Export& e) {
  std::vector<std::string> headers;
  for (const auto& c : e.columns) headers.push_back(c.header);
  if (headers.empty()) return {};  // no column, no table (the rows are not read)
  FixedWidthLayout layout(headers);
  std::mutex measuring;
  TextBlocks none;
  const auto lines = [&](std::mutex* m) {
    return [&, m] { return FixedWidthLines{ColumnCells(e.node.rows(), e.columns), layout, m}; };
  };
  if (auto read = write_rows(e.node, e.row_indexes, none, none, true, lines(&measuring), e.stop); !read) return read;
  layout.write_head(e.plain.buffer());
  return e.rows(lines(nullptr));
}

// A sub-row table: its plain text and its HTML document, each written
// straight into its blocks.
std::expected<void, std::string> write_sub_row_table(const Export& e) {
  const TableConfig& config = *e.node.tableConfig;
  if (auto p = write_plain_table(e.node, TableLines::of_node(e.node, config.columns, true), nullptr, e.plain); !p)
    return p;
  const auto [head, tail] = html_doc_ends("Table");
  e.html.buffer() += head;
  if (auto h = write_table_sub_rows_html_styled(e.node, config.columns, std::nullopt, e.html); !h) return h;
  e.html.buffer() += tail;
  return {};
}

std::expected<void, std::string> write_html_table(const Export& e) {
  if (e.node.tableConfig && e.node.tableConfig->subRowMode) return write_sub_row_table(e);
  const auto [head, tail] = html_doc_ends("Table");
  std::string& h = e.html.buffer();
  h += head;
  h += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"0\"><thead><tr>";
  for (const auto& c : e.columns)
    fmt::format_to(std::back_inserter(h), "<th style=\"text-align:left;border:1px solid #ccc;padding:4px;\">{}</th>",
                   util::escape_html(c.header));
  h += "</tr></thead><tbody>";
  auto read = e.rows([&] { return HtmlTableLines(e.node.rows(), e.columns); });
  e.html.buffer() += "</tbody></table>";
  e.html.buffer() += tail;
  return read;
}

// The export written into `plain` and `html` as it is rendered, so that
// nothing of the answer is held twice.
std::expected<void, std::string> write_export(const Export& e, Format format) {
  switch (format) {
    case Format::plain:
      return write_plain(e);
    case Format::html:
      return write_html_lines(e);
    case Format::table_csv:
      return write_csv(e);
    case Format::table_plain:
      return write_fixed_width(e);
    case Format::table_html:
      return write_html_table(e);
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
  append_capture_cell(out, capture_cell_style(row, capture_ref), CellReader(capture_ref).read(row));
  return out;
}

std::expected<ExportResult, std::string> export_results(const RegexNode& node, std::string_view format,
                                                        const std::vector<ExportColumnSpec>& columns,
                                                        const std::vector<std::uint64_t>& row_indexes,
                                                        const std::atomic<bool>* stop) {
  const auto chosen = format_named(format);
  if (!chosen) return std::unexpected(fmt::format("Unknown export format: {}", format));
  TextBlocks plain, html;
  if (auto written = write_export(Export{node, columns, row_indexes, plain, html, stop}, *chosen); !written)
    return std::unexpected(written.error());
  if (stopped(stop)) return std::unexpected(std::string(kExportStopped));
  if (auto readable = node.rows().check_log(); !readable) return std::unexpected(readable.error());
  return ExportResult{plain.take(), html.take()};
}

namespace {

// A batch of rows is rendered by all the part threads, each taking at least
// the rows worth a thread: large enough to keep them busy, small enough
// that the batch rendered ahead and the one being sent stay a small share
// of the answer. The first batches are smaller, each twice the one before,
// each still cut for every part thread, so that the first bytes leave soon
// and each batch is rendered in about the time the one before takes to go.
std::uint64_t batch_rows() { return std::max<std::uint64_t>(1, min_range_rows()) * util::thread_pool::part_threads(); }
constexpr std::uint64_t kFirstBatchShare = 8;

class RowsInParts final : public ExportParts {
 public:
  RowsInParts(std::shared_ptr<util::thread_pool::ThreadPool> pool, const RegexNode& node, Format format,
              std::vector<ExportColumnSpec> columns, std::vector<std::uint64_t> picks,
              std::shared_ptr<const ViewOrder> order, bool escaped, const std::atomic<bool>* stop)
      : pool_(std::move(pool)),
        node_(node),
        format_(format),
        columns_(std::move(columns)),
        picks_(std::move(picks)),
        order_(std::move(order)),
        positions_(order_.get(), picks_.empty() ? nullptr : &picks_, node.rows().size()),
        escaped_(escaped),
        stop_(stop) {
    if (format_ == Format::table_csv)
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (i) head_ += ',';
        append_csv_field(head_, columns_[i].header);
      }
    if (escaped_) {
      std::string raw = std::move(head_);
      head_.clear();
      util::json::append_escaped(head_, raw);
    }
  }

  // Renders the first batch here, so that a fault in it is the command's
  // error, and starts the second.
  void begin() {
    start_ahead();
    ahead_.wait();
    ready_ = true;
    first_part_ = std::move(ahead_text_);
    start_ahead();
  }

  bool next(std::string& part) override {
    // The part before has gone: its room serves a later batch's pieces, so
    // that they are neither mapped afresh nor given back one by one.
    if (escaped_ && part.capacity() >= kSpareAtLeast) spare_.push_back(std::move(part));
    part.clear();
    // A stopped export ends unfinished, whatever is rendered already.
    if (stopped(stop_)) throw std::runtime_error(std::string(kExportStopped));
    if (!head_.empty()) {
      part = std::move(head_);
      head_.clear();
      return true;
    }
    if (ready_) {
      ready_ = false;
      take(first_part_, part);
      return true;
    }
    if (!pieces_.empty()) {
      pop(part);
      return true;
    }
    if (!pending_) return false;
    ahead_.wait();
    if (stopped(stop_)) throw std::runtime_error(std::string(kExportStopped));
    // Past the first bytes an error can only end the answer unfinished.
    if (auto readable = node_.rows().check_log(); !readable) throw std::runtime_error(readable.error());
    take(ahead_text_, part);
    start_ahead();
    return true;
  }

 private:
  void start_ahead() {
    pending_ = from_ < positions_.count() && !stopped(stop_);
    if (!pending_) return;
    const std::uint64_t full = batch_rows();
    batch_ = batch_ ? std::min(full, 2 * batch_) : std::max<std::uint64_t>(1, full / kFirstBatchShare);
    const RowRange span{from_, std::min(positions_.count(), from_ + batch_)};
    from_ = span.to;
    rendering_spare_ = std::move(spare_);
    spare_.clear();
    ahead_.start(*pool_, [this, span] { ahead_text_ = render(span); });
  }

  // The next part: the first piece of `batch` (the batch whole, or its
  // first escaped piece), the rest kept for the calls after.
  void take(std::vector<std::string>& batch, std::string& part) {
    for (auto& piece : batch) pieces_.push_back(std::move(piece));
    batch.clear();
    pop(part);
  }
  void pop(std::string& part) {
    if (pieces_.empty()) return part.clear();
    part = std::move(pieces_.front());
    pieces_.pop_front();
  }

  // A batch starts at a row's line break or at the text's start, and so
  // at a border where it escapes apart from the rows before; so does each
  // range of it, escaped as it is rendered, a piece of its own.
  std::vector<std::string> render(RowRange span) {
    const auto csv = [&] { return CsvLines{ColumnCells(node_.rows(), columns_)}; };
    const auto plain_lines = [&] { return PlainLines(node_.rows()); };
    const std::uint64_t range_rows =
        std::max<std::uint64_t>(1, batch_ / std::max<std::size_t>(1, util::thread_pool::part_threads()));
    if (escaped_) {
      auto pieces =
          format_ == Format::table_csv
              ? render_escaped_in_parts(positions_, first_, rows_in_memory(csv, stop_), span, range_rows, bytes_per_row_,
                                        &rendering_spare_)
              : render_escaped_in_parts(positions_, first_, rows_in_memory(plain_lines, stop_), span, range_rows,
                                        bytes_per_row_, &rendering_spare_);
      rendering_spare_.clear();
      // The next batch's pieces are reserved for what this one's rows took.
      std::size_t bytes = 0;
      for (const auto& piece : pieces) bytes += piece.size();
      bytes_per_row_ = 1.0625 * static_cast<double>(bytes) / static_cast<double>(std::max<std::uint64_t>(1, span.to - span.from));
      return pieces;
    }
    TextBlocks plain, html;
    if (format_ == Format::table_csv)
      first_ = render_in_parts(positions_, first_, plain, html, rows_in_memory(csv, stop_), span, range_rows);
    else
      first_ = render_in_parts(positions_, first_, plain, html, rows_in_memory(plain_lines, stop_), span, range_rows);
    return {plain.take()};
  }

  std::shared_ptr<util::thread_pool::ThreadPool> pool_;  // where the next batch renders
  const RegexNode& node_;
  Format format_;
  std::vector<ExportColumnSpec> columns_;
  std::vector<std::uint64_t> picks_;
  std::shared_ptr<const ViewOrder> order_;
  ExportPositions positions_;
  bool escaped_;
  const std::atomic<bool>* stop_;
  std::string head_;
  std::vector<std::string> first_part_, ahead_text_;
  std::deque<std::string> pieces_;
  // Room of pieces sent, for the batch after the next; the part of it the
  // batch rendering now took.
  static constexpr std::size_t kSpareAtLeast = std::size_t{4} << 10;
  std::vector<std::string> spare_, rendering_spare_;
  bool ready_ = false, first_ = true, pending_ = false;
  std::uint64_t from_ = 0, batch_ = 0;  // the next batch's first index, the last batch's rows
  double bytes_per_row_ = 0;
  util::thread_pool::SideTask ahead_;  // last: a batch still rendering ends before the rest goes
};

}  // namespace

std::expected<std::unique_ptr<ExportParts>, std::string> export_in_parts(
    std::shared_ptr<util::thread_pool::ThreadPool> pool, const RegexNode& node, std::string_view format,
    const std::vector<ExportColumnSpec>& columns, const std::vector<std::uint64_t>& row_indexes, bool json_escaped,
    const std::atomic<bool>* stop) {
  const auto chosen = format_named(format);
  if (!chosen) return std::unexpected(fmt::format("Unknown export format: {}", format));
  if (node.spill || (*chosen != Format::table_csv && *chosen != Format::plain)) return nullptr;
  auto order = rows_order(node, row_indexes);
  if (!order) return std::unexpected(order.error());
  auto parts = std::make_unique<RowsInParts>(std::move(pool), node, *chosen, columns, row_indexes, std::move(*order),
                                             json_escaped, stop);
  parts->begin();
  if (stopped(stop)) return std::unexpected(std::string(kExportStopped));
  // The rows read their texts from the log: one changed in place under
  // them is the command's error, never a text of empty or foreign rows.
  if (auto readable = node.rows().check_log(); !readable) return std::unexpected(readable.error());
  return parts;
}

}  // namespace regex_analysis::tables
