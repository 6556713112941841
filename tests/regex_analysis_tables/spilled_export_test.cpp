// The export of a spilled node in storage order, read by parts with the
// records in the writer's compact form rendered from their text, against
// the same rows read one by one: the same bytes in every format over
// hostile rows, whether or not the pair was read before; records broken in
// ways only a strict reader sees answer the error of the whole-file read;
// an index that no longer matches its file leaves the rows to the
// sequential read.
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <random>

#include "../regex_analysis_spill/temp_dir.hpp"
#include "node_fixture.hpp"
#include "spill_fixture.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/tables/result_export.hpp"
#include "regex_analysis/tables/row_parts.hpp"

namespace m = regex_analysis::model;
namespace tables = regex_analysis::tables;

namespace {

constexpr std::size_t kRows = 12'000;

// Cells that need escapes, CSV quoting or HTML escaping, non-ASCII, empty.
const char* const kCells[] = {"plain", "a,b",   "say \"hi\"", "l1\nl2", "tab\there", "", "日本語",
                              "<b>&amp;</b>", " padded ", "ÄÖÜ,\"", "back\\slash", "x"};

std::vector<m::ResultLine> hostile_rows() {
  std::mt19937 rng(41);
  const auto cell = [&] { return std::string(kCells[rng() % std::size(kCells)]); };
  std::vector<m::ResultLine> rows;
  for (std::size_t i = 0; i < kRows; ++i) {
    m::ResultLine r;
    r.lineNumber = i + 1;
    // Most rows need no escape, so that both roads of the parts read run.
    const bool plain = rng() % 3 != 0;
    const std::string name = plain ? (rng() % 2 ? "GET" : "日本") : cell();
    r.captures = {"", name, std::to_string(rng() % 1000), plain ? "" : cell()};
    // Some rows lack the later captures.
    r.captures.resize(1 + rng() % 4);
    r.displayText = name + " #" + std::to_string(i);
    r.originalText = "orig " + std::to_string(i);
    switch (rng() % 10) {
      case 0:
        r.displayText.clear();
        break;
      case 1: {
        m::DecorationRange d;
        d.start = 1;
        d.end = 4;
        d.fgColor = "red";
        d.underline = true;
        r.decorations = {d};
        break;
      }
      case 2:
        r.captureStyles["1"] = {"#0f0", std::nullopt};
        break;
      case 3:
        r.scopedCaptures = {{"a.b", cell()}, {"c", "scoped c"}};
        break;
      default:
        break;
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

const std::vector<tables::ExportColumnSpec> kColumns = {{"Name", "$1"},     {"Num", "$2"},        {"Third", "$3"},
                                                        {"Whole", "$0"},    {"Missing", "$9"},    {"Sco,ped", "$a.b"},
                                                        {"Tried", "[a.b, c]"}, {"Named", "name"}};
const char* const kFormats[] = {"plain", "html", "table_csv", "table_plain", "table_html"};

struct SmallParts : tables::ScopedMinRangeRows {
  SmallParts() : ScopedMinRangeRows(700) {}
};

// A spilled table node of the hostile rows in `dir`.
m::RegexNode spilled_node(const spill_test::TempDir& dir) {
  auto node = tables_test::table_node(hostile_rows());
  tables_test::spill(node, dir);
  return node;
}

// Every view row picked, so that the rows are read one by one.
std::vector<std::uint64_t> every_row() {
  std::vector<std::uint64_t> all(kRows);
  std::iota(all.begin(), all.end(), 0);
  return all;
}

std::size_t line_start(const std::string& text, std::size_t line) {
  std::size_t at = 0;
  for (std::size_t k = 0; k < line; ++k) at = text.find('\n', at) + 1;
  return at;
}

TEST(SpilledExport, ReadByPartsAsRowByRow) {
  SmallParts parts;
  spill_test::TempDir dir;
  const auto node = spilled_node(dir);
  for (const char* format : kFormats) {
    const auto one_by_one = tables::export_results(node, format, kColumns, every_row());
    ASSERT_TRUE(one_by_one.has_value()) << one_by_one.error();
    EXPECT_FALSE(one_by_one->plain.empty()) << format;
    // The first read of a fresh pair and the reads after it.
    for (int round = 0; round < 2; ++round) {
      const auto by_parts = tables::export_results(node, format, kColumns, {});
      ASSERT_TRUE(by_parts.has_value()) << by_parts.error();
      EXPECT_TRUE(*by_parts == *one_by_one) << format << " round " << round;
    }
  }
}

// Breaks one record of a fresh pair in the middle, keeping its layout
// nearly whole, and answers the whole-file read's error in every format.
TEST(SpilledExport, RecordsBrokenInTheMiddleAnswerTheWholeFileError) {
  SmallParts parts;
  struct Case {
    const char* name;
    std::string from, to;
  };
  const Case cases[] = {
      {"line number with a leading zero", "{\"lineNumber\":", "{\"lineNumber\":0"},
      {"line number past 64 bits", "{\"lineNumber\":", "{\"lineNumber\":99999999999999999999"},
      {"negative line number", "{\"lineNumber\":", "{\"lineNumber\":-"},
      {"control character in a text", ",\"displayText\":\"", ",\"displayText\":\"\t"},
      {"captures without their comma", "\",\"", "\" \""},
      {"trailing comma in the captures", "\"],\"captureStyles\"", "\",],\"captureStyles\""},
      {"characters after the record", "\"captureStyles\":{}}", "\"captureStyles\":{}}x"},
      {"a string left open", ",\"originalText\":\"", ",\"originalText\":\"\\"},
  };
  for (const auto& c : cases) {
    spill_test::TempDir dir;
    const auto node = spilled_node(dir);
    const auto& rows = node.spill->rows_file;
    std::string text = spill_test::slurp(rows);
    // A record of the compact form, with no escape, well inside a part.
    std::size_t line = 7'001;
    for (;; ++line) {
      const std::size_t at = line_start(text, line), end = text.find('\n', at);
      const std::string_view record(text.data() + at, end - at);
      if (record.find('\\') == std::string_view::npos && record.find("scoped") == std::string_view::npos &&
          record.find("\"decorations\":[]") != std::string_view::npos && record.find(c.from) != std::string_view::npos)
        break;
    }
    const std::size_t at = line_start(text, line);
    const std::size_t hit = text.find(c.from, at);
    text.replace(hit, c.from.size(), c.to);
    std::ofstream(rows, std::ios::binary | std::ios::trunc) << text;
    const auto whole = regex_analysis::spill::load_fully(rows);
    ASSERT_FALSE(whole.has_value()) << c.name;
    for (const char* format : kFormats) {
      const auto r = tables::export_results(node, format, kColumns, {});
      ASSERT_FALSE(r.has_value()) << c.name << " " << format;
      EXPECT_EQ(r.error(), whole.error()) << c.name << " " << format;
    }
  }
}

// An index whose entries no longer match the rows file: the rows are read
// the sequential way and export as they were written.
TEST(SpilledExport, AnIndexThatDoesNotMatchFallsBackToTheSequentialRead) {
  SmallParts parts;
  const auto memory = tables_test::table_node(hostile_rows());
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
  };
  const Case cases[] = {
      {"an entry one byte on", [](std::string& idx) { ++idx[8 * 5'000]; }},
      {"two entries swapped",
       [](std::string& idx) {
         for (int b = 0; b < 8; ++b) std::swap(idx[8 * 9'000 + b], idx[8 * 9'001 + b]);
       }},
      {"the last entry cut", [](std::string& idx) { idx.resize(idx.size() - 8); }},
  };
  for (const auto& c : cases) {
    spill_test::TempDir dir;
    const auto node = spilled_node(dir);
    std::string idx = spill_test::slurp(node.spill->index_file);
    c.change(idx);
    std::ofstream(node.spill->index_file, std::ios::binary | std::ios::trunc) << idx;
    for (const char* format : kFormats) {
      const auto want = tables::export_results(memory, format, kColumns, {});
      const auto got = tables::export_results(node, format, kColumns, {});
      ASSERT_TRUE(got.has_value()) << c.name << " " << format << ": " << got.error();
      EXPECT_TRUE(*got == *want) << c.name << " " << format;
    }
  }
}

}  // namespace
