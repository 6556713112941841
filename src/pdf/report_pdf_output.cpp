#include "pdf/report_pdf_output.hpp"

#include "pdf/html_to_markdown.hpp"
#include "pdf/markdown_pdf.hpp"
#include "pdf/report_pdf.hpp"

namespace pdf {

std::expected<std::string, std::string> ReportPdfOutput::generated_report_pdf(
    const regex_analysis::reports::PdfReportRequest& request) const {
  return generate_pdf_split({request.template_html, request.tree, request.markers, request.ctx});
}

std::expected<std::string, std::string> ReportPdfOutput::page_pdf(std::string_view page) const {
  return render_markdown_to_pdf_bytes(html_to_markdown(page));
}

}  // namespace pdf
