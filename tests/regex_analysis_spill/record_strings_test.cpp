// The display text and captures read in place from a record's text agree
// with the record reader wherever they answer, and decline the records they
// cannot read exactly (escapes, scoped captures).
#include <gtest/gtest.h>

#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/spill/record_strings.hpp"

namespace m = regex_analysis::model;
namespace dr = regex_analysis::spill;

TEST(RecordStrings, AgreeWithTheRecordReaderOrDecline) {
  const struct {
    std::string text;
    bool read;
  } cases[] = {
      {R"({"lineNumber":3,"originalText":"o","displayText":"INFO id=1","decorations":[],"captures":["","INFO","1"],"captureStyles":{}})", true},
      // keys in another order, white space, styles and decorations of every kind
      {R"( { "captures" : [ "" , "a,]}" ] , "displayText" : "d:{[" , "decorations" : [ {"start":0,"end":1,"fgColor":"],\"}], "captureStyles":{"captures":{"fgColor":"x"}},"lineNumber":1 } )", false},
      {R"({"captures":["","a,]}"],"displayText":"d:{[","decorations":[{"start":0,"end":1,"fgColor":"]"}],"captureStyles":{"captures":{"fgColor":"x"}},"lineNumber":1,"originalText":""})", true},
      {R"({"lineNumber":1,"originalText":"","displayText":"","decorations":[],"captures":[],"captureStyles":{},"scopedCaptures":{}})", true},
      {R"({"lineNumber":1,"originalText":"","displayText":"x","decorations":[],"captures":["","y"],"captureStyles":{},"scopedCaptures":{"1":"z"}})", false},
      {R"({"lineNumber":1,"originalText":"","displayText":"a\"b","decorations":[],"captures":["","y"],"captureStyles":{}})", false},
      {R"({"lineNumber":1,"originalText":"","displayText":"日本","decorations":[],"captures":["","é"],"captureStyles":{}})", true},
  };
  for (const auto& c : cases) {
    dr::RecordStrings s;
    ASSERT_EQ(dr::read_record_strings(c.text, s), c.read) << c.text;
    if (!c.read) continue;
    auto row = m::read_result_line(c.text);
    ASSERT_TRUE(row.has_value()) << row.error() << ": " << c.text;
    EXPECT_EQ(s.display_text, row->displayText) << c.text;
    ASSERT_EQ(s.captures.size(), row->captures.size()) << c.text;
    for (std::size_t g = 0; g < s.captures.size(); ++g) EXPECT_EQ(s.captures[g], row->captures[g]) << c.text;
  }
}
