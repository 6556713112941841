/*
 * Lays out lines as padded text in two passes, since no cell can be padded before the widest one
 * in its column is known. FixedWidthLayout carries the widths from the measuring pass to the
 * writing pass, so measuring has to end before the head is written. Node tables have TableLines
 * produce their lines once per pass instead of holding them.
 */
#include "regex_analysis/tables/plain_tables.hpp"

#include <algorithm>

#include "util/utf8_chars.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

constexpr std::string_view kSeparator = " | ";
constexpr std::string_view kRule = "─";
constexpr std::string_view kRuleJoint = "─┼─";

}  // namespace

// The header fixes the column count for good; each width starts at its header's length.
FixedWidthLayout::FixedWidthLayout(const std::vector<std::string>& headers) : headers_(headers) {
  for (const auto& h : headers_) widths_.push_back(util::utf8_char_count(h));
}

// Surplus cells are ignored and missing ones leave their width alone. Headers "id" and "name"
// start at 2 and 4; the line "1234", "bob" makes that 4 and 4.
void FixedWidthLayout::measure(const std::vector<std::string>& cells) {
  const std::size_t n = std::min(cells.size(), widths_.size());
  for (std::size_t i = 0; i < n; ++i) widths_[i] = std::max(widths_[i], util::utf8_char_count(cells[i]));
}

void FixedWidthLayout::merge(const FixedWidthLayout& other) {
  const std::size_t n = std::min(other.widths_.size(), widths_.size());
  for (std::size_t i = 0; i < n; ++i) widths_[i] = std::max(widths_[i], other.widths_[i]);
}

void FixedWidthLayout::write_cells(std::string& out, const std::vector<std::string>& cells) const {
  for (std::size_t i = 0; i < widths_.size(); ++i) {
    if (i) out += kSeparator;
    // A missing cell counts as empty, so it is still padded and later separators stay in line.
    const std::string_view cell = i < cells.size() ? std::string_view(cells[i]) : std::string_view();
    out += cell;
    const std::uint64_t len = util::utf8_char_count(cell);
    // The test also keeps the unsigned subtraction from wrapping when a cell is wider than its
    // column was measured; such a cell is written whole.
    if (len < widths_[i]) out.append(widths_[i] - len, ' ');
  }
}

void FixedWidthLayout::write_head(std::string& out) const {
  write_cells(out, headers_);
  out += '\n';
  // The joint is as wide as the separator, so widths 2 and 4 give a rule of 2 + 3 + 4 = 9
  // characters, like the header line.
  for (std::size_t i = 0; i < widths_.size(); ++i) {
    if (i) out += kRuleJoint;
    for (std::uint64_t k = 0; k < widths_[i]; ++k) out += kRule;
  }
}

void FixedWidthLayout::write_line(std::string& out, const std::vector<std::string>& cells) const {
  out += '\n';
  write_cells(out, cells);
}

std::string format_fixed_width_table(const std::vector<std::string>& headers,
                                     const std::vector<std::vector<std::string>>& lines) {
  if (headers.empty()) return {};
  FixedWidthLayout layout(headers);
  for (const auto& l : lines) layout.measure(l);
  std::string out;
  layout.write_head(out);
  for (const auto& l : lines) layout.write_line(out, l);
  return out;
}

std::expected<void, std::string> write_plain_table(const RegexNode& node, const TableLines& lines,
                                                   const std::vector<std::uint64_t>* positions, TextBlocks& out) {
  if (lines.headers().empty()) return {};
  FixedWidthLayout layout(lines.headers());
  // A failure here returns before anything reaches the output; one in the second pass leaves the
  // lines already written there.
  auto measured = lines.for_each_line(node, positions, [&](const std::vector<std::string>& cells) { layout.measure(cells); });
  if (!measured) return measured;
  layout.write_head(out.buffer());
  return lines.for_each_line(node, positions, [&](const std::vector<std::string>& cells) {
    layout.write_line(out.buffer(), cells);
    out.flush_if_full();
  });
}

std::expected<std::string, std::string> render_plain_table(const RegexNode& node, const TableLines& lines,
                                                           const std::vector<std::uint64_t>* positions) {
  TextBlocks out;
  if (auto written = write_plain_table(node, lines, positions, out); !written) return std::unexpected(written.error());
  return out.take();
}

std::expected<std::string, std::string> render_table_results_plain(const RegexNode& node) {
  if (!node.tableConfig) return std::string("Missing table configuration.");
  if (node.tableConfig->subRowMode) return render_table_sub_rows_plain(node, *node.tableConfig);
  return render_plain_table(node, TableLines::of_node(node, node.tableConfig->columns, false), nullptr);
}

std::expected<std::string, std::string> render_table_sub_rows_plain(const RegexNode& node,
                                                                    const TableConfig& config) {
  return render_plain_table(node, TableLines::of_node(node, config.columns, true), nullptr);
}

}  // namespace regex_analysis::tables
