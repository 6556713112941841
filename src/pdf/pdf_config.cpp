/*
 * Turns settings JSON into a PdfConfig, and names into colours, font families and paper sizes.
 * read_pdf_config starts from the defaults and sends the value of a present key through a typed
 * reader. Its steps share one error string: once it is filled the later steps do nothing, so the
 * error returned belongs to the first wrong value in the order of the code, not of the JSON text.
 */
#include "pdf/pdf_config.hpp"

#include <fmt/format.h>

#include "util/rgb_hex.hpp"
#include "util/unicode_space.hpp"

namespace pdf_builder {

namespace json = util::json;

std::string_view diagnostic_name(FontFamilyKind kind) {
  return kind == FontFamilyKind::Mono ? "Mono" : "Sans";
}

std::optional<CellColor> CellColor::from_hex(std::string_view text) {
  auto rgb = util::rgb_from_hex(util::trim_unicode(text));
  if (!rgb) return std::nullopt;
  return CellColor{rgb->r, rgb->g, rgb->b};
}

// Takes a plain name or an object with one key and a null value: "mono" and {"mono": null} both
// give Mono, while {"mono": 1} fails. Names are compared byte for byte, so "Mono" is refused.
std::expected<FontFamilyKind, std::string> read_font_family_kind(const json::Json& value) {
  auto from_name = [](const std::string& name) -> std::expected<FontFamilyKind, std::string> {
    if (name == "sans") return FontFamilyKind::Sans;
    if (name == "mono") return FontFamilyKind::Mono;
    return std::unexpected(
        fmt::format("unknown variant `{}`, expected `sans` or `mono`", name));
  };
  if (value.is_string()) return from_name(value.get<std::string>());
  if (value.is_object()) {
    if (value.size() != 1)
      return std::unexpected(std::string("expected an enum variant given as a map with exactly one key"));
    auto it = value.begin();
    if (!it.value().is_null()) return std::unexpected(json::invalid_type(it.value(), "unit variant"));
    return from_name(it.key());
  }
  return std::unexpected(json::invalid_type(value, "enum FontFamilyKind"));
}

std::expected<PdfConfig, std::string> read_pdf_config(const json::Json& value) {
  if (!value.is_object()) return std::unexpected(json::invalid_type(value, "struct PdfConfig"));
  PdfConfig c;
  std::string error;
  // The limit 255 given to the reader is what the narrowing cast below relies on; raise one only
  // with the other.
  auto u8 = [&](const char* key, std::uint8_t& out) {
    if (!error.empty() || !value.contains(key)) return;
    auto r = json::as_unsigned(value.at(key), 255, "u8");
    if (!r) error = r.error();
    else out = static_cast<std::uint8_t>(*r);
  };
  auto text = [&](const char* key, std::string& out) {
    if (!error.empty() || !value.contains(key)) return;
    auto r = json::as_string(value.at(key));
    if (!r) error = r.error();
    else out = *r;
  };
  u8("bodyFontSize", c.bodyFontSize);
  u8("tableFontSize", c.tableFontSize);
  u8("logFontSize", c.logFontSize);
  u8("marginTopMm", c.marginTopMm);
  u8("marginRightMm", c.marginRightMm);
  u8("marginBottomMm", c.marginBottomMm);
  u8("marginLeftMm", c.marginLeftMm);
  text("pageSize", c.pageSize);
  if (error.empty() && value.contains("lineSpacing")) {
    auto r = json::as_f64(value.at("lineSpacing"));
    if (!r) error = r.error();
    else c.lineSpacing = *r;
  }
  if (error.empty() && value.contains("showPageNumbers")) {
    auto r = json::as_bool(value.at("showPageNumbers"));
    if (!r) error = r.error();
    else c.showPageNumbers = *r;
  }
  text("headerText", c.headerText);
  if (error.empty() && value.contains("fontFamily")) {
    auto r = read_font_family_kind(value.at("fontFamily"));
    if (!r) error = r.error();
    else c.fontFamily = *r;
  }
  // Here null counts as absent. A null under another key goes to that key's reader like any other
  // value.
  if (error.empty() && value.contains("customFontPath") && !value.at("customFontPath").is_null()) {
    auto r = json::as_string(value.at("customFontPath"));
    if (!r) error = r.error();
    else c.customFontPath = *r;
  }
  if (!error.empty()) return std::unexpected(error);
  return c;
}

// A landscape name is its portrait size with the sides swapped, so a changed size has to be
// changed in both places. "a4" has no line of its own and comes from the final return.
PaperSize paper_size(std::string_view s) {
  if (s == "letter") return {216, 279};
  if (s == "legal") return {216, 356};
  if (s == "a4-landscape") return {297, 210};
  if (s == "letter-landscape") return {279, 216};
  if (s == "legal-landscape") return {356, 216};
  return {210, 297};
}

}  // namespace pdf_builder
