/*
 * Assembles the report page and derives the names, MIME types and hash that go with it. The style
 * sheet is a formatted body rule followed by constant rule tables, written in table order without
 * line breaks; the chart table goes in only for interactive pages. The font stack and the body are
 * inserted as given, so they must arrive as valid CSS and HTML. File names pass through
 * safe_file_component before the suffix is added.
 */
#include "regex_analysis/reports/report_page.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

namespace regex_analysis::reports {

namespace {

using Rule = std::pair<std::string_view, std::string_view>;

// Order matters where specificity ties. A td.report-last-col that is not the last child matches
// both the no-wrap rule and the last-column rule with equal weight, and it wraps only because the
// last-column rule comes later.
constexpr std::array<Rule, 16> kRulesBeforeGraph{{
    {".report-text,.report-text pre", "max-width:100%;min-width:0;box-sizing:border-box;"},
    {"p", "margin:0;padding:0;"},
    {"p+p", "margin-top:0.3em;"},
    {"p:empty", "min-height:0.65em;margin-top:0.35em;line-height:0;"},
    {"p:has(>br:only-child)", "min-height:0.55em;margin-top:0.35em;line-height:0;"},
    {"h1,h2,h3,h4,h5,h6", "margin:0.55em 0 0.2em 0;line-height:1.25;"},
    {"body>h1:first-child,body>h2:first-child,body>h3:first-child,body>h4:first-child,body>h5:first-child,body>h6:"
     "first-child",
     "margin-top:0;"},
    {"ul,ol", "margin:0.35em 0;padding-left:1.4em;"},
    {"li", "margin:0.1em 0;"},
    {".report-block", "margin:8px 0;max-width:100%;"},
    {".report-table table", "border-collapse:collapse;width:100%;max-width:100%;table-layout:auto;font-size:11px;"},
    {".report-table th,.report-table td", "border:1px solid #999;padding:4px;vertical-align:top;"},
    {".report-table th:not(:last-child),.report-table td:not(:last-child)",
     "width:1%;white-space:nowrap;overflow-wrap:normal;word-break:normal;"},
    {".report-table th:last-child,.report-table td:last-child,.report-table td.report-last-col",
     "width:auto;min-width:0;white-space:normal;overflow-wrap:anywhere;word-break:break-word;"},
    {".report-text pre",
     "white-space:pre-wrap;overflow-wrap:anywhere;word-break:break-word;background:#f6f6f6;padding:8px;border:1px "
     "solid #ddd;"},
    {".report-marker code",
     "display:inline-block;max-width:100%;overflow-wrap:anywhere;word-break:break-word;padding:2px "
     "4px;background:#f1f1f1;"},
}};

// max-width only limits the picture, so a wide chart shrinks to the block while a small one keeps
// its own size.
constexpr std::array<Rule, 3> kGraphRules{{
    {".report-graph", "display:block;margin:1em 0;page-break-inside:avoid;"},
    {".report-graph img", "display:block;max-width:100%;height:auto;"},
    {".report-graph svg", "display:block;max-width:100%;height:auto;"},
}};

// These general rules come last but weigh less than the .report-table ones: a table inside such a
// block keeps its 11px font, another gets 12px, and the 0.5em margin reaches both.
constexpr std::array<Rule, 5> kRulesAfterGraph{{
    {"table", "border-collapse:collapse;width:100%;max-width:100%;table-layout:auto;margin:0.5em 0;font-size:12px;"},
    {"th,td", "border:1px solid #999;padding:4px;vertical-align:top;"},
    {"th:not(:last-child),td:not(:last-child)", "width:1%;white-space:nowrap;overflow-wrap:normal;word-break:normal;"},
    {"th:last-child,td:last-child",
     "width:auto;min-width:0;white-space:normal;overflow-wrap:anywhere;word-break:break-word;"},
    {".report-column-layout", "column-count:2;column-gap:24px;margin:0.5em 0;max-width:100%;overflow-wrap:anywhere;"},
}};

template <std::size_t N>
void append_rules(std::string& out, const std::array<Rule, N>& rules) {
  for (const auto& [selector, body] : rules) {
    out += selector;
    out += '{';
    out += body;
    out += '}';
  }
}

}  // namespace

std::string report_style_sheet(std::string_view font_stack, PageKind kind) {
  // Doubled braces are fmt escapes for single ones. The table rules do not pass through fmt, so
  // their text needs no escaping.
  std::string out = fmt::format(
      "body{{font-family:{};padding:18px;line-height:1.35;margin:0;max-width:100%;box-sizing:border-box;overflow-wrap:"
      "anywhere;word-break:normal;}}",
      font_stack);
  append_rules(out, kRulesBeforeGraph);
  if (kind == PageKind::Interactive) append_rules(out, kGraphRules);
  append_rules(out, kRulesAfterGraph);
  return out;
}

std::string report_page(std::string_view font_stack, std::string_view body, PageKind kind) {
  std::string out = "<html><head><meta charset=\"utf-8\"/><style>";
  out += report_style_sheet(font_stack, kind);
  out += "</style></head><body>";
  out += body;
  out += "</body></html>";
  return out;
}

std::string md5_hex(std::string_view bytes) {
  // The buffer fits the largest digest the library makes; for MD5 len comes back as 16, which
  // gives 32 digits.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr);
  std::string out;
  // The zero padding keeps two digits per byte, so 10 is written as "0a".
  for (unsigned int i = 0; i < len; ++i) fmt::format_to(std::back_inserter(out), "{:02x}", digest[i]);
  return out;
}

std::string safe_file_component(std::string_view id) {
  std::string out;
  out.reserve(id.size());
  for (char c : id) {
    const auto u = static_cast<unsigned char>(c);
    // The cast is needed because std::isalnum is undefined for negative values, and the ASCII test
    // keeps locale-dependent letters out. Work is per byte, so a two-byte UTF-8 letter becomes two
    // underscores.
    const bool keep = (u < 0x80 && std::isalnum(u)) || c == '-' || c == '_' || c == '.';
    out += keep ? c : '_';
  }
  // all_of is true for an empty range, so an empty id becomes "_"; ".." becomes "_..", while "a.b"
  // stays as it is.
  if (std::all_of(out.begin(), out.end(), [](char c) { return c == '.'; })) out.insert(out.begin(), '_');
  return out;
}

std::string report_file_name(std::string_view report_id, std::optional<model::ReportOutputFormat> format) {
  std::string_view ext = "pdf";
  // An empty optional compares unequal to a format, so an unset one falls through both tests and
  // keeps "pdf".
  if (format == model::ReportOutputFormat::plainText) ext = "txt";
  if (format == model::ReportOutputFormat::html) ext = "html";
  return fmt::format("{}_generated.{}", safe_file_component(report_id), ext);
}

std::string_view report_mime(model::ReportOutputFormat format) {
  // Without a default label, compilers can warn when a new format has no case here.
  switch (format) {
    case model::ReportOutputFormat::plainText: return "text/plain";
    case model::ReportOutputFormat::html: return "text/html";
    case model::ReportOutputFormat::pdf: return "application/pdf";
  }
  return "application/pdf";
}

}  // namespace regex_analysis::reports
