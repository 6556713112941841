// The one door through which reports get PDF bytes: an interface that the
// program's composition puts into the shared state at start-up with the PDF
// renderer, handed to each generation. Without one, every PDF request
// answers an error, so no road writes a PDF file that is not one.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/reports/markers.hpp"
#include "regex_analysis/reports/token_context.hpp"

namespace regex_analysis::reports {

// What a generated report's PDF is made from.
struct PdfReportRequest {
  std::string_view template_html;  // the template as HTML, tokens still in it
  std::string_view page;           // the report page that an HTML report would write
  const model::RegexTree& tree;    // read only; shared with other workers
  const MarkersById& markers;      // completed with the root markers' lines
  const ReportTokenContext& ctx;
};

// A PDF made, with the warning that goes into the report's state (the
// characters that print as boxes), if any.
struct PdfBytes {
  std::string bytes;
  std::optional<std::string> warning;
};

class PdfOutput {
 public:
  virtual ~PdfOutput() = default;
  // The PDF bytes of a generated report, or the error that says why none
  // could be made. Called from several report threads at once.
  virtual std::expected<PdfBytes, std::string> generated_report_pdf(const PdfReportRequest& request) const = 0;
  // The PDF bytes of a finished report page (the interface's body wrapped
  // in the report page).
  virtual std::expected<PdfBytes, std::string> page_pdf(std::string_view page) const = 0;
};

// The answer of every PDF request while no renderer is set.
inline constexpr std::string_view kPdfUnavailable = "PDF output is not available in this build";

}  // namespace regex_analysis::reports
