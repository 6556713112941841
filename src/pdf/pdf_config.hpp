// The page and text settings of one PDF (PdfConfig), the font family choice
// and the RGB colour of a table cell or text run, with their readers from
// JSON and from hexadecimal colour texts.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "util/json_reader.hpp"

namespace pdf_builder {

enum class FontFamilyKind : std::uint8_t { Sans, Mono };

// "Sans" or "Mono", as the font lookup's diagnostics name the family.
std::string_view diagnostic_name(FontFamilyKind kind);

struct CellColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const CellColor&) const = default;

  // Three or six hexadecimal digits after any number of leading "#",
  // white space around ignored; anything else gives no colour.
  static std::optional<CellColor> from_hex(std::string_view text);
};

struct PdfConfig {
  std::uint8_t bodyFontSize = 11;
  std::uint8_t tableFontSize = 9;
  std::uint8_t logFontSize = 8;
  std::uint8_t marginTopMm = 15;
  std::uint8_t marginRightMm = 15;
  std::uint8_t marginBottomMm = 15;
  std::uint8_t marginLeftMm = 15;
  std::string pageSize = "a4";
  double lineSpacing = 1.3;
  bool showPageNumbers = false;
  std::string headerText;
  FontFamilyKind fontFamily = FontFamilyKind::Sans;
  std::optional<std::string> customFontPath;

  static PdfConfig default_config() { return {}; }
};

// Reads a JSON object; absent keys keep their defaults, unknown keys are
// ignored, and the first wrong value fails the whole reading.
std::expected<PdfConfig, std::string> read_pdf_config(const util::json::Json& value);
std::expected<FontFamilyKind, std::string> read_font_family_kind(const util::json::Json& value);

// Paper width and height in millimetres for a page size name (compared byte
// for byte; unknown names give A4 portrait).
struct PaperSize {
  double width_mm;
  double height_mm;
};
PaperSize paper_size(std::string_view page_size);

}  // namespace pdf_builder
