// PDF settings read from JSON, colours from hexadecimal texts, the checks
// of font files with their exact texts, and text in other scripts drawn
// with an imported TrueType font.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/fonts.hpp"
#include "pdf/pdf_config.hpp"
#include "pdf/report_pdf_builder.hpp"
#include "pdf_tools.hpp"
#include "util/json_reader.hpp"

using namespace pdf_builder;

namespace {

// The tests open this font and the next at fixed system paths, so on a machine without these font
// packages they fail rather than skip.
const char* kCjkFont = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
const char* kLiberation = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// The error returned is read_pdf_config's own verdict on the values, since the texts given to it
// below are all well-formed JSON.
std::expected<PdfConfig, std::string> read(const std::string& text) {
  return read_pdf_config(util::json::Json::parse(text));
}

}  // namespace

TEST(CellColor, ReadsThreeOrSixHexDigits) {
  struct Case {
    const char* text;
    std::optional<CellColor> colour;
  };
  // Three digits are doubled, so #abc reads as aa, bb, cc, which is 170, 187, 204; six digits are
  // taken in pairs. Blanks around the text, several leading # signs and no # at all are accepted.
  // The last text has three bytes after its #, but two of them are one accented letter, so a check
  // of the byte count alone would let it through.
  const Case cases[] = {
      {"#abc", CellColor{170, 187, 204}}, {"  #ABCDEF ", CellColor{171, 205, 239}},
      {"##fff", CellColor{255, 255, 255}}, {"fff", CellColor{255, 255, 255}},
      {"#abcd", std::nullopt},            {"#12345", std::nullopt},
      {"", std::nullopt},                 {"#", std::nullopt},
      {"#ggg", std::nullopt},             {"#a\xc3\xa9", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CellColor::from_hex(c.text), c.colour) << c.text;
}

TEST(PdfConfigJson, DefaultsTypesAndRanges) {
  auto empty = read("{}");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->pageSize, "a4");
  EXPECT_EQ(empty->bodyFontSize, 11);
  EXPECT_EQ(empty->tableFontSize, 9);
  EXPECT_EQ(empty->logFontSize, 8);
  EXPECT_EQ(empty->marginLeftMm, 15);
  EXPECT_DOUBLE_EQ(empty->lineSpacing, 1.3);
  EXPECT_FALSE(empty->customFontPath.has_value());

  // An unknown key is ignored, whatever its type, and a key that is absent keeps its default.
  auto mono = read(R"({"fontFamily": "mono", "other": [1]})");
  ASSERT_TRUE(mono.has_value());
  EXPECT_EQ(mono->fontFamily, FontFamilyKind::Mono);
  EXPECT_EQ(mono->pageSize, "a4");
  // The family may also come as an object whose single key names it. A whole number is accepted
  // for the fractional lineSpacing, and null for the optional font path.
  auto tagged = read(R"({"fontFamily": {"mono": null}, "lineSpacing": 2, "customFontPath": null})");
  ASSERT_TRUE(tagged.has_value());
  EXPECT_EQ(tagged->fontFamily, FontFamilyKind::Mono);
  EXPECT_DOUBLE_EQ(tagged->lineSpacing, 2.0);

  // Margins must be written as integers, so even 15.0 is refused, as are 300 and -1 for being out
  // of range. Null is no value for a plain flag, and an object naming two families is ambiguous.
  for (const char* bad : {R"({"marginTopMm": 15.5})", R"({"marginTopMm": 15.0})", R"({"marginTopMm": 300})",
                          R"({"marginTopMm": -1})", R"({"showPageNumbers": null})", R"({"pageSize": 4})",
                          R"({"fontFamily": "serif"})", R"({"fontFamily": {"sans": null, "mono": null}})",
                          R"({"customFontPath": 3})", "[]"})
    EXPECT_FALSE(read(bad).has_value()) << bad;
  // The message has to name both accepted families, so that the user can correct the setting.
  auto serif = read(R"({"fontFamily": "serif"})");
  EXPECT_NE(serif.error().find("`sans`"), std::string::npos) << serif.error();
  EXPECT_NE(serif.error().find("`mono`"), std::string::npos) << serif.error();
}

TEST(FontFiles, ValidationGivesTheUserTheReason) {
  pdf_test::TempDir dir;
  // The explicit length of 8 keeps the zero bytes in the header; built from the literal alone, the
  // string would end at the first one. The upper-case extension must still be reported as .otf.
  auto otf = pdf_test::write_file(dir.path() / "Nanum.OTF", std::string("OTTO\0\x09\0\x80", 8) + std::string(64, '\0'));
  auto ttc = pdf_test::write_file(dir.path() / "family.ttc", std::string("ttcf\0\x01\0\0", 8) + std::string(64, '\0'));
  // With no known extension and no font header, this file gets the general message instead of one
  // that names a format.
  auto junk = pdf_test::write_file(dir.path() / "noext", "not a font at all");

  EXPECT_TRUE(validate_font_file(kLiberation).has_value());
  EXPECT_TRUE(validate_font_file(kCjkFont).has_value());

  auto r = validate_font_file(otf);
  ASSERT_FALSE(r.has_value());
  // Calling rfind with position 0 can match only at the very start, so this is a prefix test. The
  // detail in the brackets is left open, and only the closing bracket is checked after it.
  EXPECT_EQ(r.error().rfind("This looks like a .otf font, which the PDF engine can't embed. Please choose a TrueType "
                            ".ttf font (for Korean/CJK, e.g. Nanum Gothic). [",
                            0),
            0u)
      << r.error();
  EXPECT_EQ(r.error().back(), ']');
  EXPECT_EQ(validate_font_file(ttc).error().rfind("This looks like a .ttc font", 0), 0u);
  EXPECT_EQ(validate_font_file(junk).error().rfind("Not a usable TrueType (.ttf) font: ", 0), 0u)
      << validate_font_file(junk).error();
  // The whole text is compared here, including the system's reason and its error number 2.
  EXPECT_EQ(validate_font_file(dir.path() / "missing.ttf").error(),
            "Could not read font file: No such file or directory (os error 2)");
  // A folder is no font either.
  EXPECT_EQ(validate_font_file(dir.path()).error().rfind("Could not read font file: ", 0), 0u);

  // load_font words its errors differently from validate_font_file: one prefix for a file that was
  // read but is no font, another, followed by the quoted path, for a file that could not be read.
  EXPECT_EQ(load_font(junk).error().rfind("font parse: ", 0), 0u);
  EXPECT_EQ(load_font(dir.path() / "missing.ttf").error().rfind("font read \"", 0), 0u);
}

TEST(FontLookup, CustomFontTrimmedAndFallbackWhenItFails) {
  PdfConfig config;
  // The blanks on both sides must be gone from the path that comes back.
  config.customFontPath = std::string("  ") + kCjkFont + " ";
  auto custom = find_font(config, pdf_test::bundled_fonts());
  ASSERT_TRUE(custom.has_value()) << custom.error();
  EXPECT_EQ(custom->regular.path, kCjkFont);
  // A custom font brings its regular face alone, so code that uses the family has to cope with an
  // empty bold.
  EXPECT_FALSE(custom->bold.has_value());

  config.customFontPath = "/no/such/font.ttf";
  // Googletest allows one stderr capture at a time, so each must be fetched before the next one
  // starts.
  testing::internal::CaptureStderr();
  auto fallback = find_font(config, pdf_test::bundled_fonts());
  std::string err = testing::internal::GetCapturedStderr();
  // A custom font that fails to load is not an error for the caller: the bundled family is
  // returned and the reason goes to stderr only.
  ASSERT_TRUE(fallback.has_value());
  EXPECT_EQ(fallback->regular.path.filename(), "LiberationSans-Regular.ttf");
  ASSERT_TRUE(fallback->bold.has_value());
  EXPECT_EQ(fallback->bold->path.filename(), "LiberationSans-Bold.ttf");
  EXPECT_NE(err.find("[pdf_builder] custom report font \"/no/such/font.ttf\" failed to load (font read"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("falling back to bundled family."), std::string::npos) << err;

  // A path of blanks counts as no path. The configured family is then used, and no complaint about
  // a custom font may appear.
  config.customFontPath = "   ";
  config.fontFamily = FontFamilyKind::Mono;
  testing::internal::CaptureStderr();
  auto mono = find_font(config, pdf_test::bundled_fonts());
  err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(mono.has_value());
  EXPECT_EQ(mono->regular.path.filename(), "LiberationMono-Regular.ttf");
  EXPECT_EQ(err.find("custom report font"), std::string::npos) << err;
  EXPECT_NE(err.find("[pdf_builder] find_font(Mono): checking bundle path"), std::string::npos) << err;
}

TEST(FontLookup, ImportedTrueTypeFontsCarryCjkTextIntoThePdf) {
  struct Case {
    const char* font;
    const char* face;  // as pdffonts names the embedded subset
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {kCjkFont, "DroidSansFallback", {"日志分析报告", "错误 42 件 — ログ解析"}},
      {"/usr/share/fonts/truetype/nanum/NanumGothic.ttf", "NanumGothic", {"로그 분석 보고서", "오류 42 건"}},
  };
  for (const auto& c : cases) {
    PdfConfig config;
    config.customFontPath = c.font;
    auto b = ReportPdfBuilder::try_new_with_config(config, pdf_test::bundled_fonts(), pdf_test::font_sets());
    ASSERT_TRUE(b.has_value()) << b.error();
    b->add_heading(c.lines[0], 1);
    b->add_text_formatted(c.lines[1]);
    // finish is called on the moved builder, which must not be used after this.
    auto bytes = std::move(*b).finish();
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    pdf_test::TempDir dir;
    auto pdf = pdf_test::write_file(dir.path() / "cjk.pdf", *bytes);
    // Extraction needs the character codes as well as the glyphs, so this also shows that the text
    // can be searched and copied.
    std::string text = pdf_test::pdftotext(pdf);
    for (const auto& line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // The imported font draws its script; characters it lacks (digits and
    // dashes in some CJK fonts) come from the bundled face. All embedded.
    bool imported = false;
    // An embedded subset usually has a tag before its font name, so the face is looked for
    // anywhere in the line. One line with it is enough, while the check for "yes" applies to each
    // font.
    for (const auto& line : pdf_test::font_lines(pdf)) {
      imported = imported || line.find(c.face) != std::string::npos;
      EXPECT_NE(line.find(" yes "), std::string::npos) << "not embedded: " << line;
    }
    EXPECT_TRUE(imported) << c.face;
  }
}
