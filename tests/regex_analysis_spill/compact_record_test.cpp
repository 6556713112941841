// Records read in place in the writer's compact form: every row the writer
// writes without scoped captures is read in place with the texts the
// record reader gives, escapes decoded; any text the in-place reader takes,
// however it was changed, the record reader takes too and reads the same;
// and the texts it must decline are declined.
#include <gtest/gtest.h>

#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/spill/compact_record.hpp"

namespace m = regex_analysis::model;
namespace dr = regex_analysis::spill;

namespace {

m::DecorationRange deco(std::uint64_t s, std::uint64_t e, std::optional<std::string> fg,
                        std::optional<std::string> bg, bool underline) {
  m::DecorationRange d;
  d.start = s;
  d.end = e;
  d.fgColor = std::move(fg);
  d.bgColor = std::move(bg);
  d.bold = !underline;
  d.underline = underline;
  return d;
}

std::vector<m::ResultLine> written_rows() {
  std::vector<m::ResultLine> out;
  m::ResultLine r;
  out.push_back(r);  // all empty
  r.lineNumber = 18446744073709551615ull;
  r.originalText = "orig 日本語";
  r.displayText = "GET /a,b 200";
  r.captures = {"", "GET", "/a,b", "", "ÄÖÜ"};
  out.push_back(r);
  r.decorations = {deco(0, 3, "red", std::nullopt, true), deco(4, 8, std::nullopt, "#fff", false),
                   deco(9, 12, "#123", "blue", true), deco(1, 2, std::nullopt, std::nullopt, false)};
  out.push_back(r);
  r.captureStyles = {{"1", {"#0f0", std::nullopt}}, {"2", {std::nullopt, "bad colour"}}, {"3", {"a", "b"}},
                     {"4", {}}};
  out.push_back(r);
  r.decorations.clear();
  r.captures.clear();
  r.displayText.clear();
  out.push_back(r);
  // Texts the writer escapes, among others it does not.
  r.originalText = "say \"hi\"\tback\\slash\n";
  static constexpr char kControls[] = "nul \0 ctl \x01\x1f\b\f\r del \x7f /\"";
  r.displayText.assign(kControls, sizeof kControls - 1);
  r.captures = {"", "\"", "\\", "a\nb", "日本\t語"};
  r.decorations = {deco(0, 3, "\"red\"", std::nullopt, true)};
  r.captureStyles = {{"1\"", {"#0f0", "\\"}}};
  out.push_back(r);
  return out;
}

void expect_same(const dr::CompactRecord& c, const m::ResultLine& row, const std::string& text) {
  EXPECT_EQ(c.original_text, row.originalText) << text;
  EXPECT_EQ(c.display_text, row.displayText) << text;
  EXPECT_EQ(c.decorated, !row.decorations.empty()) << text;
  EXPECT_EQ(c.styled, !row.captureStyles.empty()) << text;
  ASSERT_EQ(c.captures.size(), row.captures.size()) << text;
  for (std::size_t g = 0; g < c.captures.size(); ++g) EXPECT_EQ(c.captures[g], row.captures[g]) << text;
  EXPECT_TRUE(row.scopedCaptures.empty()) << text;
}

TEST(CompactRecord, ReadsWhatTheWriterWrites) {
  for (const auto& row : written_rows()) {
    const auto text = m::result_line_to_json(row);
    ASSERT_TRUE(text.has_value());
    dr::CompactRecord c;
    ASSERT_TRUE(dr::read_compact_record(*text, c)) << *text;
    expect_same(c, row, *text);
  }
}

TEST(CompactRecord, DeclinesScopedCapturesOtherEscapesAndOtherLayouts) {
  const std::string kBase =
      R"({"lineNumber":3,"originalText":"o","displayText":"d","decorations":[],"captures":["","a"],"captureStyles":{}})";
  const std::string cases[] = {
      // escapes the writer does not write
      R"({"lineNumber":3,"originalText":"o","displayText":"\u0041","decorations":[],"captures":[],"captureStyles":{}})",
      R"({"lineNumber":3,"originalText":"o","displayText":"\u00e9","decorations":[],"captures":[],"captureStyles":{}})",
      R"({"lineNumber":3,"originalText":"o","displayText":"d","decorations":[],"captures":["\ud83d\ude00"],"captureStyles":{}})",
      R"({"lineNumber":3,"originalText":"o","display\u0054ext":"d","decorations":[],"captures":[],"captureStyles":{}})",
      // escapes the record reader refuses
      R"({"lineNumber":3,"originalText":"o","displayText":"\x","decorations":[],"captures":[],"captureStyles":{}})",
      R"({"lineNumber":3,"originalText":"o","displayText":"\u00g0","decorations":[],"captures":[],"captureStyles":{}})",
      R"({"lineNumber":3,"originalText":"o","displayText":"\u001","decorations":[],"captures":[],"captureStyles":{}})",
      R"({"lineNumber":3,"originalText":"o","displayText":"d","decorations":[],"captures":["\"],"captureStyles":{}})",
      R"({"lineNumber":3,"originalText":"o","displayText":"d","decorations":[],"captures":[],"captureStyles":{},"scopedCaptures":{"a":"b"}})",
      // valid for the record reader, but not the writer's layout
      R"({"originalText":"o","lineNumber":3,"displayText":"d","decorations":[],"captures":[],"captureStyles":{}})",
      R"({ "lineNumber":3,"originalText":"o","displayText":"d","decorations":[],"captures":[],"captureStyles":{}})",
      R"({"lineNumber":3,"originalText":"o","displayText":"d","decorations":[],"captures":[],"captureStyles":{},"x":1})",
      R"({"lineNumber":3,"originalText":"o","displayText":"d","decorations":[{"start":0,"end":1,"fgColor":null,"bold":false,"italic":false,"underline":false}],"captures":[],"captureStyles":{}})",
      R"({"lineNumber":3,"originalText":"o","displayText":"d","decorations":[],"captures":[],"captureStyles":{"1":{"bgColor":"a","fgColor":"b"}}})",
      // faults the record reader answers
      R"({"lineNumber":03,"originalText":"o","displayText":"d","decorations":[],"captures":[],"captureStyles":{}})",
      R"({"lineNumber":-1,"originalText":"o","displayText":"d","decorations":[],"captures":[],"captureStyles":{}})",
      R"({"lineNumber":18446744073709551616,"originalText":"o","displayText":"d","decorations":[],"captures":[],"captureStyles":{}})",
      R"({"lineNumber":99999999999999999999,"originalText":"o","displayText":"d","decorations":[],"captures":[],"captureStyles":{}})",
      R"({"lineNumber":3,"originalText":"o	tab","displayText":"d","decorations":[],"captures":[],"captureStyles":{}})",
      R"({"lineNumber":3,"originalText":"o","displayText":"d","decorations":[],"captures":["a",],"captureStyles":{}})",
      R"({"lineNumber":3,"originalText":"o","displayText":"d","decorations":[],"captures":[],"captureStyles":{"1":{"fgColor":"a",}}})",
      kBase + "x",
      kBase.substr(0, kBase.size() - 1),
      "",
  };
  dr::CompactRecord c;
  ASSERT_TRUE(dr::read_compact_record(kBase, c));
  for (const auto& text : cases) EXPECT_FALSE(dr::read_compact_record(text, c)) << text;
}

// Every text one change away from a written record (a byte cut, a byte
// replaced, the text cut short) that the in-place reader takes, the
// record reader takes without fault and reads the same from.
TEST(CompactRecord, NeverTakesWhatTheRecordReaderRefuses) {
  const char kBytes[] = {'"', '\\', ',', ':', '{', '}', '[', ']', '0', '9', '-', 'x', 't', ' ', '\t', '\x01', '.'};
  std::size_t taken = 0, tried = 0;
  for (const auto& row : written_rows()) {
    const std::string text = *m::result_line_to_json(row);
    std::vector<std::string> changed;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      changed.push_back(text.substr(0, i));
      if (i == text.size()) break;
      changed.push_back(text.substr(0, i) + text.substr(i + 1));
      for (const char b : kBytes) {
        std::string t = text;
        t[i] = b;
        changed.push_back(t);
        changed.push_back(text.substr(0, i) + b + text.substr(i));
      }
    }
    for (const auto& t : changed) {
      ++tried;
      dr::CompactRecord c;
      if (!dr::read_compact_record(t, c)) continue;
      ++taken;
      const auto parsed = m::read_result_line(t);
      ASSERT_TRUE(parsed.has_value()) << parsed.error() << ": " << t;
      expect_same(c, *parsed, t);
    }
  }
  // Changes inside the strings and numbers keep the layout: some are taken.
  EXPECT_GT(taken, tried / 20);
  EXPECT_LT(taken, tried / 2);
}

}  // namespace
