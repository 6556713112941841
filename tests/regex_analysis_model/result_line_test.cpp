// The compact record of a result row: exact text written, read back equal,
// and the reader's refusals with their messages.
#include <gtest/gtest.h>

#include "regex_analysis/model/result_line.hpp"
#include "util/json_reader.hpp"

namespace m = regex_analysis::model;

namespace {

// Fills every field with values that strain the writer: a quote and a backslash, a two-byte
// character, control bytes, empty captures, and a style with no colour at all. kFullRowText is the
// written form of exactly this row, so a change here needs the same change there, or the tests
// that compare the two fail.
m::ResultLine full_row() {
  m::ResultLine r;
  r.lineNumber = 42;
  r.originalText = "a\"b\\c";
  // A hex escape in C++ runs on for as long as hex digits follow. The x after \xA9 is not one, so
  // it ends the escape; a letter such as "b" in its place would be swallowed into it.
  r.displayText = "\xC3\xA9x\nline\t\x01";
  m::DecorationRange d1;
  d1.start = 2;
  d1.end = 3;
  d1.fgColor = "#ff0000";
  d1.bold = true;
  m::DecorationRange d2;
  d2.start = 0;
  d2.end = 1;
  d2.bgColor = "#00ff00";
  d2.underline = true;
  // d1 starts at 2 and d2 at 0, and the expected text keeps that order, so the writer follows the
  // list and does not sort by offset.
  r.decorations = {d1, d2};
  r.captures = {"", "x", ""};
  r.captureStyles["1"] = m::CaptureCellStyle{"#111", std::nullopt};
  r.captureStyles["host"] = m::CaptureCellStyle{};
  // "host" goes in before "a.host", yet the expected text has "a.host" first: the written order
  // follows the keys, not the insertions.
  r.scopedCaptures["host"] = "x";
  r.scopedCaptures["a.host"] = "y";
  return r;
}

constexpr const char* kFullRowText =
    R"({"lineNumber":42,"originalText":"a\"b\\c","displayText":"é)"
    R"(x\nline\t\u0001","decorations":[{"start":2,"end":3,"fgColor":"#ff0000","bold":true,)"
    R"("italic":false,"underline":false},{"start":0,"end":1,"bgColor":"#00ff00","bold":false,)"
    R"("italic":false,"underline":true}],"captures":["","x",""],"captureStyles":{"1":{"fgColor":)"
    R"("#111"},"host":{}},"scopedCaptures":{"a.host":"y","host":"x"}})";

TEST(ResultLineWriter, WritesTheExactCompactRecordAndReadsItBack) {
  const m::ResultLine row = full_row();
  auto text = m::result_line_to_json(row);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, kFullRowText);
  // The record has to stay on one line even though displayText holds a newline; the newline may
  // appear only as its two-character escape.
  EXPECT_EQ(text->find('\n'), std::string::npos);
  auto back = m::read_result_line(*text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, row);
}

// Checks is_written_form against texts that differ from the writer's output in spacing, escapes,
// key order, unknown keys or repeated keys. Reading such a text is no problem, but it is not byte
// for byte what result_line_to_json would give.
TEST(ResultLineWriter, WrittenFormIsTheWritersTextAlone) {
  // Texts that all read as one row; only the writer's own is its form.
  const std::string text = kFullRowText;
  // Replaces the first match of from in a copy of the text. If kFullRowText changes and a pattern
  // no longer occurs, the EXPECT_NE names it; the replace that follows would then throw
  // std::out_of_range for position npos.
  auto with = [&](std::string_view from, std::string_view to) {
    std::string s = text;
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  const struct {
    std::string text;
    bool written;
  } cases[] = {
      {text, true},
      {" " + text, false},
      {text + " ", false},
      {text + "\r", false},
      {with(R"("lineNumber":42)", R"( "lineNumber" : 42 )"), false},
      {with(R"(a\"b)", R"(a\u0022b)"), false},
      {with(R"("displayText":"é)", R"("displayText":"\u00e9)"), false},
      {with(R"("bold":true,"italic":false)", R"("italic":false,"bold":true)"), false},
      {with(R"("captures":)", R"("unknown":1,"captures":)"), false},
      {with(R"("host":"x"}})", R"("host":"x"},"extra":[]})"), false},
      {with(R"("a.host":"y","host":"x")", R"("a.host":"y","host":"q","host":"x")"), false},
      {with(R"("a.host":"y","host":"x")", R"("host":"x","a.host":"y")"), false},
  };
  for (const auto& c : cases) {
    auto row = m::read_result_line(c.text);
    ASSERT_TRUE(row) << c.text << ": " << row.error();
    // Each variant must first read as the same row. Otherwise a false from is_written_form could
    // come from a different row and would say nothing about the form of the text. The variant with
    // "host":"q" passes here because the later "host":"x" replaces it.
    ASSERT_EQ(*row, full_row()) << c.text;
    EXPECT_EQ(m::is_written_form(c.text, *row), c.written) << c.text;
  }
  // Any other row, or the text cut short or run on, is not its form.
  m::ResultLine other = full_row();
  other.captures.back() = "y";
  EXPECT_FALSE(m::is_written_form(text, other));
  other = full_row();
  // The text still holds a scopedCaptures key, while a row without any would be written without
  // it, so the text now has too much for the row.
  other.scopedCaptures.clear();
  EXPECT_FALSE(m::is_written_form(text, other));
  EXPECT_FALSE(m::is_written_form(text.substr(0, text.size() - 1), full_row()));
  EXPECT_FALSE(m::is_written_form(text + "}", full_row()));
  EXPECT_FALSE(m::is_written_form("", full_row()));
  // A row without scoped captures is written without the empty map, and
  // control bytes with lower-case hex digits.
  m::ResultLine plain;
  plain.displayText = "p\x1f";
  const std::string plain_text = *m::result_line_to_json(plain);
  EXPECT_TRUE(m::is_written_form(plain_text, plain));
  std::string upper = plain_text;
  // Both the search text and its replacement are six characters long, so only the case of the last
  // hex digit changes. JSON reads both as byte 0x1f.
  upper.replace(upper.find("\\u001f"), 6, "\\u001F");
  ASSERT_EQ(*m::read_result_line(upper), plain);
  EXPECT_FALSE(m::is_written_form(upper, plain));
  std::string with_empty = plain_text;
  // Inserting at size minus one puts the empty map just before the closing brace, the place where
  // the writer puts a filled one. Its being written at all is thus the only difference.
  with_empty.insert(with_empty.size() - 1, R"(,"scopedCaptures":{})");
  ASSERT_EQ(*m::read_result_line(with_empty), plain);
  EXPECT_FALSE(m::is_written_form(with_empty, plain));
}

// Only scopedCaptures and absent colours are left out. Empty captures and captureStyles are still
// written as [] and {}, and the three style flags are written even when false.
TEST(ResultLineWriter, LeavesOutEmptyScopedCapturesAndAbsentColours) {
  m::ResultLine row;
  row.displayText = "plain";
  row.decorations.push_back({0, 5, std::nullopt, std::nullopt, false, true, false});
  auto text = m::result_line_to_json(row);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"lineNumber":0,"originalText":"","displayText":"plain","decorations":[{"start":0,)"
            R"("end":5,"bold":false,"italic":true,"underline":false}],"captures":[],"captureStyles":{}})");
  auto back = m::read_result_line(*text);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->scopedCaptures.empty());
  EXPECT_EQ(*back, row);
}

// Backspace, form feed and carriage return have short escapes in JSON, while 0x1f has none and
// needs the four-digit form.
TEST(ResultLineWriter, ControlCharactersUseLowerCaseHexEscapes) {
  m::ResultLine row;
  row.displayText = std::string("\x1f\b\f\r", 4);
  auto text = m::result_line_to_json(row);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(R"("displayText":"\u001f\b\f\r")"), std::string::npos) << *text;
}

TEST(ResultLineWriter, RefusesTextThatIsNotUtf8) {
  m::ResultLine row;
  // The byte 0xFF never occurs in valid UTF-8, so the row has no JSON text.
  row.displayText = "\xFF";
  // The buffer starts filled so that the test can tell an untouched string from a cleared or
  // half-written one: a refused row must leave the caller's text as it was.
  std::string out = "keep";
  EXPECT_FALSE(m::write_result_line(out, row));
  EXPECT_EQ(out, "keep");
}

TEST(ResultLineWriter, ListsAreCompactArrays) {
  EXPECT_EQ(*m::result_lines_to_json({}), "[]");
  m::ResultLine a, b;
  a.lineNumber = 1;
  b.lineNumber = 2;
  auto text = m::result_lines_to_json({a, b});
  ASSERT_TRUE(text);
  EXPECT_EQ(text->substr(0, 17), R"([{"lineNumber":1,)");
  // The first brace closes the empty captureStyles of the first row and the second closes the row,
  // as scopedCaptures is left out. The comma then follows with no space.
  EXPECT_NE(text->find(R"(}},{"lineNumber":2,)"), std::string::npos) << *text;
  EXPECT_EQ(text->back(), ']');
}

// Blank space around the record is accepted, including a trailing \r\n, and a nested unknown value
// is skipped whole. A null colour reads as absent, while a null flag such as "bold" is refused in
// the malformed cases.
TEST(ResultLineReader, AppliesDefaultsAndSkipsUnknownKeys) {
  auto r = m::read_result_line(
      "  {\"lineNumber\":7,\"originalText\":\"\",\"displayText\":\"d\",\"extra\":{\"x\":[1,null]},"
      "\"decorations\":[{\"start\":1,\"end\":2,\"fgColor\":null}]}\r\n");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->lineNumber, 7u);
  EXPECT_TRUE(r->captures.empty());
  EXPECT_TRUE(r->captureStyles.empty());
  ASSERT_EQ(r->decorations.size(), 1u);
  EXPECT_FALSE(r->decorations[0].fgColor);
  EXPECT_FALSE(r->decorations[0].bold);
}

// Keys inside the two maps are data and may repeat, with the last one kept. Repeated field names
// of the record itself are an error instead, as the "duplicate field" cases show.
TEST(ResultLineReader, LaterMapKeysWin) {
  auto r = m::read_result_line(
      R"({"lineNumber":0,"originalText":"","displayText":"","decorations":[],)"
      R"("scopedCaptures":{"a":"1","a":"2"},"captureStyles":{"k":{},"k":{"bgColor":"#fff"}}})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->scopedCaptures.at("a"), "2");
  EXPECT_EQ(r->captureStyles.at("k").bgColor, "#fff");
}

// A text to be refused, with the complete message expected for it, position included.
struct BadRecord {
  const char* text;
  const char* error;
};

TEST(ResultLineReader, RefusesMalformedRecordsWithTheReaderMessages) {
  const std::string head = R"({"lineNumber":1,"originalText":"","displayText":"",)";
  // Columns count from 1 and restart on a new line. In {"lineNumber":-1 the digit is character 16,
  // so the message says column 16; a missing field is reported at the brace that closes its
  // object, 51 in the first case. Empty text gives column 0.
  const BadRecord cases[] = {
      {R"({"lineNumber":1,"originalText":"","displayText":""})",
       "missing field `decorations` at line 1 column 51"},
      {R"({"originalText":"","displayText":"","decorations":[]})",
       "missing field `lineNumber` at line 1 column 53"},
      {R"({"lineNumber":1,"lineNumber":2,"originalText":"","displayText":"","decorations":[]})",
       "duplicate field `lineNumber` at line 1 column 29"},
      {R"({"lineNumber":-1,"originalText":"","displayText":"","decorations":[]})",
       "invalid value: integer `-1`, expected u64 at line 1 column 16"},
      {R"({"lineNumber":1.5,"originalText":"","displayText":"","decorations":[]})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 17"},
      {R"({"lineNumber":null,"originalText":"","displayText":"","decorations":[]})",
       "invalid type: null, expected u64 at line 1 column 18"},
      {R"({"lineNumber":1,"originalText":null,"displayText":"","decorations":[]})",
       "invalid type: null, expected a string at line 1 column 35"},
      {R"([1,2])", "invalid type: sequence, expected struct ResultLine at line 1 column 5"},
      {R"({"lineNumber":1,"originalText":"","displayText":"","decorations":[{"end":1}]})",
       "missing field `start` at line 1 column 75"},
      {R"({"lineNumber":1,"originalText":"","displayText":"","decorations":[{"start":0,"end":1,"bold":null}]})",
       "invalid type: null, expected a boolean at line 1 column 96"},
      {R"({"lineNumber":1,"originalText":"","displayText":"","decorations":[{"start":0,"end":1,"end":2}]})",
       "duplicate field `end` at line 1 column 91"},
      {R"({"lineNumber":1,"originalText":"","displayText":"","decorations":[],"captureStyles":{"1":[]}})",
       "invalid type: sequence, expected struct CaptureCellStyle at line 1 column 91"},
      {R"({"lineNumber":1,"originalText":"","displayText":"","decorations":[5]})",
       "invalid type: integer `5`, expected struct DecorationRange at line 1 column 67"},
      {R"({"lineNumber":1,"originalText":"","displayText":"","decorations":[]} {})",
       "trailing characters at line 1 column 70"},
      {R"({"lineNumber":1,"originalText":"","displayText":"","decorations":[]}x)",
       "trailing characters at line 1 column 69"},
      {R"({"lineNumber":1,"originalText":"","displayText":"","decorations":[],"x":[1,})",
       "expected value at line 1 column 76"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\"lineNumber\":1,\n\"bad\"}", "expected `:` at line 2 column 6"},
  };
  for (const auto& c : cases) {
    auto r = m::read_result_line(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

// Compares with util::json::parse and not with fixed strings, so the two readers must change their
// wording and positions together. The list includes texts such as [1,] that are also the wrong
// type for a row: there the syntax error must win over the "expected struct" message.
TEST(ResultLineReader, SyntaxErrorsMatchTheSharedReader) {
  const char* texts[] = {"{\"a\":1,}", "[1,]", "\"\\ud800\"", "{\"lineNumber\":01}",
                         "{\"lineNumber\":1", "  ", "{\"x\":tru}", "{\"x\":\"a\nb\"}",
                         "{\"x\":[1 2]}", "{\"x\":\"\\u12G4\"}", "{1:2}"};
  for (const char* t : texts) {
    auto mine = m::read_result_line(t);
    auto shared = util::json::parse(t);
    ASSERT_FALSE(mine) << t;
    ASSERT_FALSE(shared) << t;
    EXPECT_EQ(mine.error(), shared.error()) << t;
  }
}

TEST(ResultLineReader, DecorationOffsetsAreBytes) {
  // "é" is two bytes, so a span over the following "x" is 2..3.
  auto r = m::read_result_line(
      R"({"lineNumber":0,"originalText":"","displayText":"\u00e9x","decorations":[{"start":2,"end":3}]})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->displayText, "\xC3\xA9x");
  // Bytes 0 and 1 hold the é and byte 2 the x. Counted in characters the span would be 1..2, and
  // taken as bytes that would cut the é in half.
  EXPECT_EQ(r->displayText.substr(r->decorations[0].start, 1), "x");
}

}  // namespace
