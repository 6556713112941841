// The one road by which report code makes PDF: a builder made from a
// PdfConfig (fonts found, page size, margins, header and page numbers),
// filled block by block (headings, Markdown lines, quotes, styled runs,
// coloured tables, chart placeholders) and finished into the PDF bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/elements.hpp"
#include "pdf/font_sets.hpp"
#include "pdf/layout.hpp"
#include "pdf/pdf_config.hpp"
#include "regex_analysis/reports/pdf_output.hpp"

namespace pdf_builder {

// The colours of one table cell: absent, or (text colour, background).
using CellColorEntry = std::optional<std::pair<std::optional<CellColor>, std::optional<CellColor>>>;
using CellColors = std::vector<std::vector<CellColorEntry>>;

// Relative column weights for a table of texts: the square root of each
// column's longest text in characters (at most 80), so short columns stay
// narrow.
std::vector<std::uint32_t> text_column_weights(const std::vector<std::string>& headers,
                                               const std::vector<std::vector<std::string>>& rows);

class ReportPdfBuilder {
 public:
  // `bundle`: the resource folder with the bundled fonts, when known;
  // `fonts`: the font sets the document borrows its faces from.
  static std::expected<ReportPdfBuilder, std::string> try_new_with_config(
      PdfConfig config, const std::optional<std::filesystem::path>& bundle, FontSets& fonts);

  ReportPdfBuilder(ReportPdfBuilder&&) noexcept = default;
  ReportPdfBuilder& operator=(ReportPdfBuilder&&) noexcept = default;

  void add_heading(std::string_view text, int level);
  void add_markdown(std::string_view text);
  void add_blank_line();
  void add_blockquote(std::string_view text);
  void add_text_formatted(std::string_view text);
  void add_graph_placeholder(std::string_view chart_id);
  // alignment 0 left, 1 right, 2 centre; indent and space below in mm.
  void push_runs_impl(const std::vector<TextRun>& runs, std::uint8_t alignment, std::uint8_t left_indent_mm,
                      std::uint8_t space_below_mm);
  // Column widths are relative weights (0 counts as 1); with a count other
  // than the headers' every column weighs the same.
  void add_table_colored(std::vector<std::string> headers, std::vector<std::vector<std::string>> rows,
                         const std::vector<std::uint32_t>& widths, CellColors colors,
                         std::optional<std::uint8_t> font_size);

  // Renders the document; "(empty report)" when nothing visible was added.
  std::expected<std::string, std::string> finish() &&;
  // The same, with the warning of characters that no face has.
  std::expected<regex_analysis::reports::PdfBytes, std::string> finish_noting() &&;

  // For renderers that append elements of their own making.
  ElementList& elements() { return elements_; }
  void mark_content() { has_content_ = true; }
  bool has_content() const { return has_content_; }
  const PdfConfig& config() const { return config_; }
  // The flag that ends the layout early (see PageSetup::stop).
  void stop_when(const std::atomic<bool>* stop) { page_.stop = stop; }

 private:
  ReportPdfBuilder() = default;
  void add_paragraph(std::vector<StyledText> texts, Padding padding, std::optional<double> size);
  void add_pipe_table(const std::vector<std::string>& lines);

  PdfConfig config_;
  std::shared_ptr<const FontSet> fonts_;
  PageSetup page_;
  ElementList elements_;
  bool has_content_ = false;
};

}  // namespace pdf_builder
