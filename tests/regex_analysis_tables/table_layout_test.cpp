// The layout pieces every exported table is built from: widths, escapes,
// wrappers and the sub-row model of a range column.
#include <gtest/gtest.h>

#include "node_fixture.hpp"
#include "regex_analysis/tables/csv_field.hpp"
#include "regex_analysis/tables/table_layout.hpp"
#include "util/html_escape.hpp"

namespace m = regex_analysis::model;
namespace tables = regex_analysis::tables;
using Widths = std::vector<std::uint32_t>;
using Texts = std::vector<std::string>;
using tables_test::scoped;

namespace {


// Headers of the given character counts and no lines.
Widths widths_for(const std::vector<std::size_t>& counts) {
  Texts headers;
  for (auto n : counts) headers.push_back(std::string(n, 'x'));
  return tables::compute_col_widths_pct(headers, {});
}

}  // namespace

TEST(TableLayout, ColumnWidthsInPercent) {
  const struct {
    std::vector<std::size_t> counts;
    Widths expected;
  } cases[] = {
      {{1, 1}, {50, 50}},
      {{1, 1, 1}, {33, 33, 34}},
      {{10, 80}, {26, 74}},
      {{10, 200}, {26, 74}},  // counts are capped at 80
      {{1, 400, 1}, {9, 81, 10}},
      {{3, 3, 3, 3, 3, 3, 3}, {14, 14, 14, 14, 14, 14, 16}},
      {{7}, {100}},
      {{0, 1}, {50, 50}},  // an empty header weighs like one character
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(widths_for(c.counts), c.expected) << c.counts.size();
  Widths ones(24, 5);
  ones.push_back(0);  // the last column gives up the excess, down to 0
  EXPECT_EQ(widths_for(std::vector<std::size_t>(25, 1)), ones);
  // Cells widen a column; characters are counted, not bytes; extra cells are ignored.
  EXPECT_EQ(tables::compute_col_widths_pct({"a", "b"}, {{"ÄÖÜÄÖÜÄÖÜÄ", "b", "ignored cell of some length"}, {"x"}}),
            (Widths{75, 25}));
}

TEST(TableLayout, EscapesAndWrappers) {
  const struct {
    std::string in, csv;
  } csv[] = {
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"x\"y", "\"x\"\"y\""},
      {"l1\nl2", "\"l1\nl2\""},
      {"cr\ronly", "\"cr\ronly\""},  // a bare carriage return is quoted too
      {"", ""},
  };
  for (const auto& c : csv) EXPECT_EQ(tables::csv_escape(c.in), c.csv) << c.in;
  // Each byte that quotes a field, or that a JSON string escapes, at every
  // place of fields short and long; the bytes past a field never count.
  // (For the export over the bridge a field that is plain in both goes out
  // as it is.)
  struct Byte {
    char c;
    bool quotes, json_plain;
  };
  const Byte bytes[] = {{'"', true, false}, {',', true, false}, {'\n', true, false}, {'\r', true, false},
                        {'\\', false, false}, {'\t', false, false}, {'\x01', false, false}, {'\x1f', false, false},
                        {'\x80', false, false}, {'\xff', false, false}, {'\x7f', false, true}, {' ', false, true},
                        {'~', false, true}, {'/', false, true}};
  for (std::size_t n = 1; n <= 40; ++n) {
    std::string text = std::string(n, 'x') + "\",\n\r\\\x01\xff";
    const std::string_view field = std::string_view(text).substr(0, n);
    EXPECT_EQ(tables::csv_escape(field), field) << n;
    EXPECT_TRUE(tables::csv_field::is_plain_in_json(field)) << n;
    for (std::size_t at = 0; at < n; ++at)
      for (const Byte& b : bytes) {
        text[at] = b.c;
        const std::string quoted = tables::csv_escape(field);
        EXPECT_EQ(quoted.size() >= n + 2 && quoted.front() == '"' && quoted.back() == '"', b.quotes)
            << n << " " << at << " " << int(b.c);
        EXPECT_EQ(tables::csv_field::is_plain(field), !b.quotes) << n << " " << at << " " << int(b.c);
        EXPECT_EQ(tables::csv_field::is_plain_in_json(field), b.json_plain) << n << " " << at << " " << int(b.c);
        text[at] = 'x';
      }
  }
  EXPECT_EQ(util::escape_html("a<b & 'c'"), "a&lt;b &amp; &#39;c&#39;");
  EXPECT_EQ(util::escape_html("&lt;\"x\">"), "&amp;lt;&quot;x&quot;&gt;");
  EXPECT_EQ(tables::colgroup_html({26, 74}), "<colgroup><col style=\"width:26%\"><col style=\"width:74%\"></colgroup>");
  EXPECT_EQ(tables::colgroup_html({}), "<colgroup></colgroup>");
  EXPECT_EQ(tables::wrap_html_doc("R&D", "<b>x</b>"),
            "<!doctype html><html><head><meta charset=\"utf-8\"/><title>R&amp;D</title></head>"
            "<body><b>x</b></body></html>");
}

TEST(SubRows, HighestNumberWithData) {
  const auto gaps = scoped({{"a1_x", "v"}, {"a4_x", "v"}, {"a6_x", ""}});
  const auto far = scoped({{"a7_y", "v"}, {"a99_y", ""}});
  const auto digit_suffix = scoped({{"a11", "v"}});
  // Many captures: a short range is asked by built keys, not by a scan.
  auto padded = digit_suffix;
  for (int i = 0; i < 40; ++i) padded.scopedCaptures["z" + std::to_string(i)] = "v";
  padded.scopedCaptures["a4_x"] = "v";
  const struct {
    const char* what;
    const m::ResultLine& row;
    Texts suffixes;
    std::uint64_t max_n;
    std::uint64_t expected;
  } cases[] = {
      {"gaps do not stop the scan; empty values are absent", gaps, {"_x"}, 9, 4},
      {"max_n bounds the scan", gaps, {"_x"}, 3, 1},
      {"max_n 0", gaps, {"_x"}, 0, 0},
      {"suffixes in turn", far, {"_x", "_y"}, 9, 7},
      {"a stated end of a trillion", far, {"_x", "_y"}, 1'000'000'000'000, 7},
      {"a suffix of digits, by key", padded, {"1"}, 20, 1},
      {"a suffix of digits, by scan", digit_suffix, {"1"}, 1'000'000'000'000, 1},
      {"by key with a gap", padded, {"_x", "1"}, 9, 4},
      {"by scan with a gap", padded, {"_x", "1"}, 900, 4},
      {"no scoped captures", m::ResultLine{}, {"_x"}, 9, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(tables::sub_row_max_n(c.row, "a", c.suffixes, c.max_n), c.expected) << c.what;
}

TEST(SubRows, NumbersHeadersAndCells) {
  using Subs = std::vector<tables::SubRow>;
  const auto one_three = scoped({{"ev1_t", "a"}, {"ev3_t", "c"}});
  const auto two = scoped({{"ev2_t", "b"}});
  const auto only_one = scoped({{"ev1_t", "a"}});
  const auto far = scoped({{"ev5_t", "e"}, {"ev2_t", "b"}});
  const struct {
    const char* spec;
    const m::ResultLine& row;
    Subs expected;
  } cases[] = {
      {"[ev1_t .. ev9_t]", one_three, {{1, false}, {3, true}}},
      {"[ev1_t .. ev9_t]", m::ResultLine{}, {{1, false}}},
      {"[ev0_t .. ev9_t]", two, {{0, false}, {1, false}, {2, true}}},
      {"[ev3_t .. ev9_t]", only_one, {}},
      {"[ev3_t .. ev9_t]", one_three, {{3, true}}},
      {"[ev1_t .. ev99999999999_t]", far, {{1, false}, {2, true}, {5, true}}},
  };
  for (const auto& c : cases) {
    const auto range = tables::parse_range_spec(c.spec);
    ASSERT_TRUE(range.has_value()) << c.spec;
    EXPECT_EQ(tables::sub_row_numbers(c.row, *range), c.expected) << c.spec;
  }

  // Presence looks at the first item's prefix only; cells read each item's own.
  const auto ip_port = *tables::parse_range_spec("[ip1; port1 .. ip4]");
  auto row = scoped({{"ip1", "10.0.0.1"}, {"port1", "80"}, {"port2", "81"}});
  row.captures = {"", "host-a"};
  EXPECT_EQ(tables::sub_row_numbers(row, ip_port), (Subs{{1, false}}));

  const std::vector<m::TableColumnSpec> columns = {
      {"Host", "$1", std::nullopt}, {"[IP]", "[ip1; port1 .. ip4]", std::nullopt}, {"Tail", "$1", std::nullopt}};
  EXPECT_EQ(tables::range_column_position(columns), 1u);
  EXPECT_EQ(tables::sub_row_headers_ordered(columns, 1, ip_port.parts, tables::parse_header_template("[IP]")),
            (Texts{"Host", "IP", "Field 2", "Tail"}));
  EXPECT_EQ(tables::sub_row_headers_ordered(columns, 1, {{"a", ""}, {"b", ""}, {"c", ""}}, std::nullopt),
            (Texts{"Host", "Field 1", "Field 2", "Field 3", "Tail"}));
  EXPECT_EQ(tables::sub_row_headers_ordered(columns, 1, {}, std::nullopt), (Texts{"Host", "Tail"}));
  EXPECT_EQ(tables::sub_row_cells_ordered(columns, 1, ip_port.parts, row, 1, false),
            (Texts{"host-a", "10.0.0.1", "80", "host-a"}));
  EXPECT_EQ(tables::sub_row_cells_ordered(columns, 1, ip_port.parts, row, 2, true), (Texts{"", "", "81", ""}));
  EXPECT_EQ(tables::sub_row_cells_ordered(columns, 1, {}, row, 1, false), (Texts{"host-a", "host-a"}));
  EXPECT_EQ(tables::capture_value_for_col(row, " $1 "), "host-a");
  EXPECT_EQ(tables::capture_value_for_col(row, "port2"), "81");

  // Only the first column of the range form is the range column.
  const std::vector<m::TableColumnSpec> two_ranges = {
      {"A", "[a1 .. a2]", std::nullopt}, {"B", "[b1 .. b2]", std::nullopt}};
  EXPECT_EQ(tables::range_column_position(two_ranges), 0u);
  EXPECT_EQ(tables::range_column_position({{"A", " [a1 .. a2]", std::nullopt}}), std::nullopt);
}
