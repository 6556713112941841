/*
 * Pins down the rules that turn the text of a search row into chart input, and the JSON text that
 * comes out at the end. A capture reference first selects text from a row, number parsing then
 * reads that text or rejects it, and sampling thins the rows. The last test skips those stages and
 * dumps hand-built chart records, so it fixes field order, number format and the treatment of
 * absent values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chart_rows.hpp"
#include "regex_analysis/charts/chart_values.hpp"

namespace {

using namespace charts_test;
using regex_analysis::charts::graph_capture_value;
using regex_analysis::charts::graph_parse_f64;
using regex_analysis::charts::graph_sample;

TEST(ChartNumber, Table) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  // The decimal reading is tried before the hexadecimal one, so "1e5" is 100000 and not 0x1e5,
  // while "12ab" fails as decimal and reads as 4096 + 512 + 160 + 11 = 4779. Hexadecimal must fit
  // a signed 64-bit integer: 0x8000000000000000 is one too large and gives no value, but its
  // negative fits. Decimal overflow is still a number, namely infinity.
  const Case cases[] = {
      {"  42 ", 42.0},
      {"1e5", 100000.0},
      {"ff", 255.0},
      {"12ab", 4779.0},
      {"0xFF", 255.0},
      {"0XFF", 255.0},
      {"0x0x10", 16.0},
      {"0x-10", -16.0},
      {"-0x10", std::nullopt},
      {"0X0x1", std::nullopt},
      {"0x", std::nullopt},
      {"+", std::nullopt},
      {"1_000", std::nullopt},
      {"", std::nullopt},
      {"n/a", std::nullopt},
      {"1 2", std::nullopt},
      {"-1.5E-3", -0.0015},
      {".5", 0.5},
      {"5.", 5.0},
      {"+7", 7.0},
      {"8000000000000000", 8e15},  // all digits: the decimal reading comes first
      {"0x8000000000000000", std::nullopt},
      {"0x-8000000000000000", -9223372036854775808.0},
      {"7fffffffffffffff", 9223372036854775807.0},
      {"1e999", std::numeric_limits<double>::infinity()},
      {"-1e999", -std::numeric_limits<double>::infinity()},
      {"1e-999", 0.0},
      {"-inf", -std::numeric_limits<double>::infinity()},
      {"Infinity", std::numeric_limits<double>::infinity()},
      {"\xC2\xA0" "3\xE3\x80\x80", 3.0},
  };
  for (const auto& c : cases) EXPECT_EQ(graph_parse_f64(c.text), c.want) << c.text;
  // NaN needs its own check because it never equals itself, so a table row for it would always
  // fail.
  auto nan = graph_parse_f64("NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
  // C's strtod accepts this spelling of NaN, so a parser resting on it alone would let the text
  // through.
  EXPECT_FALSE(graph_parse_f64("nan(1)"));
}

TEST(ChartNumber, TrimsExactlyTheUnicodeWhiteSpace) {
  // Every White_Space character, alone and mixed, around the number.
  const char* spaces[] = {"\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
                          "\xE2\x80\x80", "\xE2\x80\x85", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
                          "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (const char* sp : spaces) {
    // Three spaces follow the number, two of them the character under test, so trimming must
    // repeat until no white space is left.
    const std::string text = std::string(sp) + "12" + sp + " " + sp;
    EXPECT_EQ(graph_parse_f64(text), 12.0) << text;
  }
  // Near misses are part of the text: zero width space, the Mongolian vowel
  // separator, a cut sequence, a lone lead byte.
  const char* not_spaces[] = {"\xE2\x80\x8B", "\xE1\xA0\x8E", "\xE2\x80", "\xC2"};
  for (const char* ns : not_spaces) {
    EXPECT_FALSE(graph_parse_f64(std::string(ns) + "12")) << ns;
    EXPECT_FALSE(graph_parse_f64(std::string("12") + ns)) << ns;
  }
  // Capture references are trimmed by the same rule, outside and inside a list.
  m::ResultLine r;
  r.captures = {"all", "a"};
  // Trimming outside exposes the brackets, and trimming the item leaves "1", which picks "a". The
  // literal is split after \xA0 because a hex escape takes in every hex digit that follows it,
  // here the 1.
  EXPECT_EQ(graph_capture_value(r, "\xE3\x80\x80[\xC2\xA0" "1 ]\xC2\xA0"), "a");
}

TEST(ChartCaptureValue, ReferenceForms) {
  m::ResultLine r;
  r.displayText = "the line";
  r.captures = {"all", "a", ""};
  struct Case {
    const char* ref;
    const char* want;
  };
  // A lone number falls back to the line when its capture is empty or absent, so "2" gives "the
  // line". A list instead takes its first non-empty item and has no such fallback: "[2,1]" moves
  // on to "a", and "[2]" stays empty.
  const Case cases[] = {
      {"1", "a"},     {"$$1", "a"},         {"2", "the line"}, {"3", "the line"}, {"0", "the line"},
      {"$0", "the line"}, {"  ", "the line"}, {"", "the line"},  {"00", "the line"}, {"x", ""},
      {"-1", ""},     {"[2,1]", "a"},       {"[0]", "all"},    {"[2]", ""},         {"[,]", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(graph_capture_value(r, c.ref), c.want) << c.ref;

  // Rows of the searches leave entry 0 empty (and rows of multi-pattern
  // searches have no captures): item 0 of a list reads the row's text.
  const std::vector<std::pair<std::vector<std::string>, std::vector<Case>>> engine_rows = {
      {{"", "a", ""}, {{"[0]", "the line"}, {"[2,0]", "the line"}, {"[0,1]", "the line"}, {"[+0]", "the line"},
                       {"[1,0]", "a"}, {"[2]", ""}, {"[00]", "the line"}}},
      {{}, {{"[0]", "the line"}, {"[1]", ""}, {"[1,0]", "the line"}}},
  };
  for (const auto& [captures, row_cases] : engine_rows) {
    r.captures = captures;
    for (const auto& c : row_cases) EXPECT_EQ(graph_capture_value(r, c.ref), c.want) << c.ref << " " << captures.size();
  }
  // With no text in the row, item 0 has nothing to fall back on and does not borrow capture 1.
  r.displayText.clear();
  r.captures = {"", "a"};
  EXPECT_EQ(graph_capture_value(r, "[0]"), "");

  r.displayText = "the line";
  r.captures = {"all", "a"};
  // A named capture that exists but is empty answers with the empty text, not with the line; in a
  // list it is passed over, so "[host,1]" reaches "a".
  r.scopedCaptures = {{"host", ""}, {"$h", "dollar"}};
  EXPECT_EQ(graph_capture_value(r, "host"), "");
  EXPECT_EQ(graph_capture_value(r, "$host"), "");
  EXPECT_EQ(graph_capture_value(r, "[host,1]"), "a");
  EXPECT_EQ(graph_capture_value(r, "[$h,1]"), "dollar");
}

TEST(ChartSample, PicksSpreadRows) {
  auto rows = numbers(0, 9);
  // Reads entry 1 because row() leaves entry 0 empty and puts the first text after it.
  auto picked = [&](std::uint64_t limit) {
    std::vector<std::string> out;
    for (const m::ResultLine& r : graph_sample(rows, limit)) out.push_back(r.captures[1]);
    return out;
  };
  // Pick i of n sits at i * 10 / n rounded down: three picks give 0, 3, 6 and four give 0, 2, 5,
  // 7.
  EXPECT_EQ(picked(3), (std::vector<std::string>{"0", "3", "6"}));
  EXPECT_EQ(picked(4), (std::vector<std::string>{"0", "2", "5", "7"}));
  // A limit of 0 means no limit, and one at or above the row count keeps every row.
  for (std::uint64_t all : {0, 10, 11}) EXPECT_EQ(picked(all).size(), 10u) << all;
}

TEST(ChartJson, ExactForms) {
  namespace c = regex_analysis::charts;
  EXPECT_EQ(dump(c::graph_error("No X axis configured")),
            R"({"type":"graphError","message":"No X axis configured"})");
  c::LineSeries line{{{"$2", {1.0, 3.5}, {0.0, std::nan("")}}}, "$1"};
  EXPECT_EQ(dump(line), R"({"type":"lineSeries","series":[{"label":"$2","x":[1.0,3.5],"y":[0.0,null]}],"x_label":"$1"})");
  // An absent colour drops the colorLabel key, whereas an empty one is written as "".
  c::Timeline t{{{"Events", {{1, 100, "", std::nullopt}, {2, 0.1, "", std::string()}}}}, 1, 100};
  EXPECT_EQ(dump(t),
            R"({"type":"timeline","lanes":[{"label":"Events","events":[{"start":1.0,"end":100.0,"label":""},)"
            R"({"start":2.0,"end":0.1,"label":"","colorLabel":""}]}],"x_min":1.0,"x_max":100.0})");
  // Edges and percentiles are doubles, so 1 is written as 1.0 and infinity as null; the counts
  // stay integers.
  c::Histogram h{{0, 1}, {3}, 1, std::numeric_limits<double>::infinity(), 1, 3};
  EXPECT_EQ(dump(h), R"({"type":"histogram","edges":[0.0,1.0],"counts":[3],"p50":1.0,"p95":null,"p99":1.0,"total_count":3})");
}

}  // namespace
