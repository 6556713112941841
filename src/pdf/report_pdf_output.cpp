#include "pdf/report_pdf_output.hpp"

#include "pdf/html_to_markdown.hpp"
#include "pdf/markdown_pdf.hpp"
#include "pdf/report_pdf.hpp"
#include "pdf/report_tokens_pdf.hpp"

namespace pdf {

std::expected<regex_analysis::reports::PdfBytes, std::string> ReportPdfOutput::generated_report_pdf(
    const regex_analysis::reports::PdfReportRequest& request) const {
  return generate_pdf_split({request.template_html, request.tree, request.markers, request.ctx, *fonts_,
                             default_table_source(), resources_->get()});
}

std::expected<regex_analysis::reports::PdfBytes, std::string> ReportPdfOutput::page_pdf(std::string_view page) const {
  // The interface draws charts into the page as pictures, which the
  // Markdown road cannot show: they get the placeholder that the PDF of a
  // generated report gives them.
  return render_markdown_to_pdf_bytes(html_to_markdown(charts_as_placeholders(page)), resources_->get(), *fonts_);
}

}  // namespace pdf
