// The PDF renderer the composition hands to the report worker: generated
// reports through the report PDF road, finished report pages through the
// Markdown road.
#pragma once

#include "regex_analysis/reports/pdf_output.hpp"

namespace pdf {

class ReportPdfOutput : public regex_analysis::reports::PdfOutput {
 public:
  std::expected<std::string, std::string> generated_report_pdf(
      const regex_analysis::reports::PdfReportRequest& request) const override;
  std::expected<std::string, std::string> page_pdf(std::string_view page) const override;
};

}  // namespace pdf
