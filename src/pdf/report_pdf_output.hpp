// The PDF renderer the composition hands to the report worker: generated
// reports through the report PDF road, finished report pages through the
// Markdown road.
#pragma once

#include <memory>

#include "pdf/font_sets.hpp"
#include "pdf/fonts.hpp"
#include "regex_analysis/reports/pdf_output.hpp"

namespace pdf {

class ReportPdfOutput : public regex_analysis::reports::PdfOutput {
 public:
  // `resources`: where the set-up hook records the resource folder;
  // `fonts`: the font sets that every document borrows its faces from.
  ReportPdfOutput(std::shared_ptr<const pdf_builder::ResourceFolder> resources,
                  std::shared_ptr<pdf_builder::FontSets> fonts)
      : resources_(std::move(resources)), fonts_(std::move(fonts)) {}
  std::expected<regex_analysis::reports::PdfBytes, std::string> generated_report_pdf(
      const regex_analysis::reports::PdfReportRequest& request) const override;
  std::expected<regex_analysis::reports::PdfBytes, std::string> page_pdf(std::string_view page) const override;

 private:
  std::shared_ptr<const pdf_builder::ResourceFolder> resources_;
  std::shared_ptr<pdf_builder::FontSets> fonts_;
};

}  // namespace pdf
