// The export of a spilled node in storage order, read by parts with the
// records in the writer's compact form rendered from their text, against
// the same rows read one by one: the same bytes in every format over
// hostile rows, whether or not the pair was read before; records broken in
// ways only a strict reader sees answer the error of the whole-file read;
// an index that no longer matches its file leaves the rows to the
// sequential read. Picked rows and rows in the handle's view order, read
// by parts at their index entries, export as the rows the store reads at
// those positions one by one, or answer its error.
#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

// The storage positions a pick of the view reads, as the row-by-row road
// takes them: picks past the view passed over.
std::vector<std::uint64_t> picked_positions(const m::DiskResults& spill, const std::vector<std::uint64_t>& picks) {
  const std::vector<std::uint64_t>* order = spill.view_order ? &*spill.view_order : nullptr;
  if (picks.empty()) return order ? *order : every_row();
  std::vector<std::uint64_t> out;
  for (const std::uint64_t i : picks)
    if (i < spill.view_length()) out.push_back(order ? (*order)[i] : i);
  return out;
}

// What the export of `picks` answers: the rows the store reads at their
// positions one by one, exported in that order, or the store's error.
void expect_as_read_one_by_one(const m::RegexNode& node, const std::vector<std::uint64_t>& picks,
                               const std::string& name) {
  const auto rows = regex_analysis::spill::read_rows(node.spill->rows_file, node.spill->index_file,
                                                     picked_positions(*node.spill, picks));
  const auto read = rows ? tables_test::table_node(*rows) : m::RegexNode{};
  for (const char* format : kFormats) {
    const auto got = tables::export_results(node, format, kColumns, picks);
    if (!rows) {
      ASSERT_FALSE(got.has_value()) << name << " " << format;
      EXPECT_EQ(got.error(), rows.error()) << name << " " << format;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << name << " " << format << ": " << got.error();
    const auto want = tables::export_results(read, format, kColumns, {});
    EXPECT_FALSE(want->plain.empty()) << name << " " << format;
    EXPECT_TRUE(*got == *want) << name << " " << format;
  }
}

std::vector<std::uint64_t> shuffled(std::size_t n, unsigned seed) {
  std::vector<std::uint64_t> out(n);
  std::iota(out.begin(), out.end(), 0);
  std::shuffle(out.begin(), out.end(), std::mt19937(seed));
  return out;
}

TEST(SpilledExport, ReadByPartsAsReadOneByOne) {
  SmallParts parts;
  spill_test::TempDir dir;
  const auto node = spilled_node(dir);
  // The first read of a fresh pair and the reads after it.
  for (const char* round : {"fresh", "read before"}) expect_as_read_one_by_one(node, {}, round);
}

TEST(SpilledExport, PickedAndViewOrderedRowsAsReadOneByOne) {
  SmallParts parts;
  spill_test::TempDir dir;
  auto node = spilled_node(dir);
  const auto all = every_row();
  const std::vector<std::uint64_t> reversed(all.rbegin(), all.rend());
  std::vector<std::uint64_t> sparse;  // every seventh row, as a filter keeps them
  for (std::uint64_t i = 3; i < kRows; i += 7) sparse.push_back(i);
  std::vector<std::uint64_t> picks = {kRows - 1, 0, 0, 5, kRows, 1u << 30, 17, 17};
  for (std::uint64_t i = 9'000; i-- > 2'000;) picks.push_back(i);
  const struct {
    const char* name;
    std::optional<std::vector<std::uint64_t>> order;
  } views[] = {{"storage order", std::nullopt}, {"reversed", reversed}, {"shuffled", shuffled(kRows, 5)},
               {"a filter's rows", sparse}};
  for (const auto& v : views) {
    node.spill->view_order = v.order;
    if (v.order) expect_as_read_one_by_one(node, {}, v.name);
    expect_as_read_one_by_one(node, picks, std::string(v.name) + ", picked");
    expect_as_read_one_by_one(node, shuffled(kRows, 9), std::string(v.name) + ", picked at random");
  }
}

// Pairs changed after they were written, read at picked positions: records
// broken in the middle, index entries that point into a record, at a blank
// line or past the index's end, a view position past the rows.
TEST(SpilledExport, ChangedPairsReadAtPicksAsReadOneByOne) {
  SmallParts parts;
  const auto entry = [](std::string& idx, std::uint64_t p) -> std::uint64_t& {
    return *reinterpret_cast<std::uint64_t*>(idx.data() + 8 * p);
  };
  const struct {
    const char* name;
    std::function<void(std::string& rows, std::string& idx)> change;
  } cases[] = {
      {"a record broken in the middle",
       [](std::string& rows, std::string&) { rows.replace(rows.find("\",\"", line_start(rows, 8'000)), 3, "\" \""); }},
      {"an entry pointing into its record", [&](std::string&, std::string& idx) { entry(idx, 6'000) += 5; }},
      {"an entry pointing at a blank line",
       [&](std::string& rows, std::string& idx) { entry(idx, 6'000) = line_start(rows, 6'000) - 1; }},
      {"an entry pointing at the next record", [&](std::string&, std::string& idx) { entry(idx, 6'000) = entry(idx, 6'001); }},
      {"the index cut inside its last entry", [](std::string&, std::string& idx) { idx.resize(idx.size() - 3); }},
      {"a record cut short at the end", [](std::string& rows, std::string&) { rows.resize(rows.size() - 9); }},
  };
  const auto all = every_row();
  const std::vector<std::uint64_t> picks(all.rbegin(), all.rend());
  for (const auto& c : cases) {
    spill_test::TempDir dir;
    auto node = spilled_node(dir);
    std::string rows = spill_test::slurp(node.spill->rows_file), idx = spill_test::slurp(node.spill->index_file);
    c.change(rows, idx);
    std::ofstream(node.spill->rows_file, std::ios::binary | std::ios::trunc) << rows;
    std::ofstream(node.spill->index_file, std::ios::binary | std::ios::trunc) << idx;
    expect_as_read_one_by_one(node, picks, c.name);
    expect_as_read_one_by_one(node, shuffled(kRows, 3), std::string(c.name) + ", at random");
  }
  // A view position past the rows.
  spill_test::TempDir dir;
  auto node = spilled_node(dir);
  node.spill->view_order = shuffled(kRows, 4);
  (*node.spill->view_order)[5'000] = kRows + 3;
  expect_as_read_one_by_one(node, {}, "a view position past the rows");
}

}  // namespace
