// The export's bytes held fixed: every format over tables of hostile rows
// (quotes, commas, line breaks, bytes that are not UTF-8, decorations,
// cell styles, scoped captures, empty display texts), in view order and
// picked, flat and in sub-row mode, long enough to be cut into parts and
// blocks, each answer's length and digest against the ones the renderers
// have always given; and the rows in memory against the same rows spilled.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>

#include <fmt/format.h>

#include "../regex_analysis_spill/temp_dir.hpp"
#include "node_fixture.hpp"
#include "spill_fixture.hpp"
#include "regex_analysis/model/log_text.hpp"
#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/tables/result_export.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/text_blocks.hpp"
#include "util/json_string.hpp"

namespace m = regex_analysis::model;
namespace tables = regex_analysis::tables;
using Positions = std::vector<std::uint64_t>;

namespace {

// A pool for an export to render its next batches on, as a command hands in.
std::shared_ptr<util::thread_pool::ThreadPool> export_pool() {
  return std::make_shared<util::thread_pool::ThreadPool>(4, "export-test");
}

std::uint64_t fnv1a(std::string_view s) {
  std::uint64_t h = 14695981039346656037ull;
  for (const unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string digest(const tables::ExportResult& r) {
  return fmt::format("{}:{:016x} {}:{:016x}", r.plain.size(), fnv1a(r.plain), r.html.size(), fnv1a(r.html));
}

const char* const kCells[] = {"plain", "a,b", "say \"hi\"", "l1\nl2", "cr\ronly", "", "\xff\xfe", "日本語",
                              "<script>x</script>", " padded ", "ÄÖÜ,\"", "&amp;"};

m::DecorationRange deco(std::uint64_t s, std::uint64_t e, std::optional<std::string> fg,
                        std::optional<std::string> bg) {
  m::DecorationRange d;
  d.start = s;
  d.end = e;
  d.fgColor = std::move(fg);
  d.bgColor = std::move(bg);
  d.underline = s % 2 == 1;
  return d;
}

// With `utf8_only`, the cell of bytes that are not UTF-8 (which the spill
// store does not take) reads "?" instead.
std::vector<m::ResultLine> hostile_rows(std::size_t n, bool utf8_only = false) {
  std::mt19937 rng(17);
  std::vector<m::ResultLine> rows;
  for (std::size_t i = 0; i < n; ++i) {
    std::string name = kCells[rng() % std::size(kCells)];
    if (utf8_only && name == "\xff\xfe") name = "?";
    const std::string number = std::to_string(rng() % 50);
    auto r = tables_test::row(name, number, name + " #" + number + " " + std::to_string(i));
    switch (rng() % 8) {
      case 0:
        r.originalText = r.displayText;
        r.displayText.clear();
        break;
      case 1:
        r.decorations = {deco(3, 9, "red", std::nullopt), deco(1, 4, "#12345g", "rgba(0, 0, 255, 0.5)")};
        break;
      case 2:
        r.captureStyles["1"] = {"#0f0", "bad\"colour"};
        break;
      case 3:
        r.scopedCaptures = {{"a.b", utf8_only ? "scoped" : kCells[rng() % std::size(kCells)]}};
        break;
      default:
        break;
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

const std::vector<tables::ExportColumnSpec> kColumns = {
    {"Name", "$1"}, {"Count", "$2"}, {"Whole", "$0"}, {"Sco,ped", "$a.b"}};
const char* const kFormats[] = {"plain", "html", "table_csv", "table_plain", "table_html"};

// Rows cut into many parts, so that the export's parallel road is taken.
struct SmallParts : tables::ScopedMinRangeRows {
  SmallParts() : ScopedMinRangeRows(512) {}
};

m::RegexNode hostile_node(bool utf8_only = false) {
  auto node = tables_test::table_node(hostile_rows(60'000, utf8_only));
  tables_test::view_state(node).sortColumn = "Num";
  return node;
}

Positions picks() {
  Positions out = {59'999, 0, 0, 60'000, 7};
  for (std::uint64_t i = 30'000; i-- > 20'000;) out.push_back(i);
  out.push_back(1u << 30);
  return out;
}

TEST(ExportBytes, FlatExportsKeepTheirBytes) {
  SmallParts parts;
  const auto node = hostile_node();
  // (answer length:digest, plain then HTML) in view order and picked, by format
  const std::string expected[][2] = {
      {"1025648:0c5cadcbf3aed488 0:cbf29ce484222325", "172604:5a36d8aff36d6ff9 0:cbf29ce484222325"},
      {"1025648:0c5cadcbf3aed488 3773021:55ec82b2afafe09b", "172604:5a36d8aff36d6ff9 633521:41555ba70c0beb61"},
      {"2531802:8379f1ee7a8ee00c 0:cbf29ce484222325", "425302:a47f5c9e1536be14 0:cbf29ce484222325"},
      {"5462792:132c3e90fa0f3654 0:cbf29ce484222325", "910047:35bdfe650eb9e216 0:cbf29ce484222325"},
      {"2713768:b25cfb4d94780197 15641429:134e784ec060d3fa", "455915:ec00aff6ab8879a1 2611134:fda8014dcf55117b"}};
  for (std::size_t f = 0; f < std::size(kFormats); ++f) {
    for (int p = 0; p < 2; ++p) {
      auto r = tables::export_results(node, kFormats[f], kColumns, p ? picks() : Positions{});
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(digest(*r), expected[f][p]) << kFormats[f] << (p ? " picked" : "");
    }
  }
}

TEST(ExportBytes, RowsInMemoryExportAsTheSameRowsSpilled) {
  SmallParts parts;
  spill_test::TempDir dir;
  auto memory = hostile_node(true);
  tables_test::view_state(memory).sortColumn.reset();
  auto spilled = memory;
  tables_test::spill(spilled, dir);
  for (const char* format : kFormats) {
    for (const Positions& pick : {Positions{}, picks()}) {
      auto a = tables::export_results(memory, format, kColumns, pick);
      auto b = tables::export_results(spilled, format, kColumns, pick);
      ASSERT_TRUE(a.has_value()) << a.error();
      ASSERT_TRUE(b.has_value()) << b.error();
      EXPECT_TRUE(*a == *b) << format << " " << pick.size();
    }
  }
}

// A sub-row table node of `n` rows; with `utf8_only`, no cell of bytes
// that are not UTF-8.
m::RegexNode sub_row_node(std::size_t n, bool utf8_only = false) {
  std::mt19937 rng(23);
  const auto cell = [&] {
    const std::string c = kCells[rng() % std::size(kCells)];
    return utf8_only && c == "\xff\xfe" ? std::string("?") : c;
  };
  std::vector<m::ResultLine> rows;
  for (std::size_t i = 0; i < n; ++i) {
    m::ResultLine r = tables_test::row(cell(), std::to_string(i));
    for (int e = 1; e <= 3; ++e)
      if (rng() % 3) r.scopedCaptures[fmt::format("ev{}_t", e)] = cell();
    if (i % 5 == 0) r.scopedCaptures.clear();
    rows.push_back(std::move(r));
  }
  auto node = tables_test::table_node(std::move(rows));
  node.tableConfig->columns = {{"Host", "$1", std::nullopt}, {"[Ev]", "[ev1_t .. ev3_t]", std::nullopt}};
  node.tableConfig->subRowMode = true;
  return node;
}

TEST(ExportBytes, SubRowRowsInMemoryExportAsTheSameRowsSpilled) {
  SmallParts parts;
  spill_test::TempDir dir;
  const auto memory = sub_row_node(20'000, true);
  auto spilled = memory;
  tables_test::spill(spilled, dir);
  const std::vector<tables::ExportColumnSpec> columns = {{"Host", "$1"}, {"Ev", "$ev1_t"}, {"Whole", "$0"}};
  for (const char* format : kFormats) {
    for (const Positions& pick : {Positions{}, picks()}) {
      auto a = tables::export_results(memory, format, columns, pick);
      auto b = tables::export_results(spilled, format, columns, pick);
      ASSERT_TRUE(a.has_value()) << a.error();
      ASSERT_TRUE(b.has_value()) << b.error();
      EXPECT_FALSE(a->plain.empty()) << format;
      EXPECT_TRUE(*a == *b) << format << " " << pick.size();
    }
  }
}

// The start of line `line` of the file `text`.
std::size_t line_start(const std::string& text, std::size_t line) {
  std::size_t at = 0;
  for (std::size_t k = 0; k < line; ++k) at = text.find('\n', at) + 1;
  return at;
}

// A spilled pair changed after it was written: a record broken in place
// answers the error of reading the rows file line by line, in every
// format; rows files that no longer match their index (a blank line
// added, a record cut short) are read line by line all the same.
TEST(ExportBytes, ChangedSpilledRowsExportAsTheFileReadLineByLine) {
  SmallParts parts;
  auto memory = hostile_node(true);
  tables_test::view_state(memory).sortColumn.reset();
  const auto in_memory = [&](const char* format) { return tables::export_results(memory, format, kColumns, {}); };
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
    bool fails;
  };
  const Case cases[] = {
      {"record broken in place", [](std::string& t) { t[line_start(t, 45'000)] = 'x'; }, true},
      {"bytes that are not UTF-8", [](std::string& t) { t[line_start(t, 45'000) + 1] = '\xff'; }, true},
      {"blank line added", [](std::string& t) { t.insert(line_start(t, 31'000), "\n"); }, false},
      {"first record cut short", [](std::string& t) { t.erase(0, line_start(t, 1) - 2); }, true},
  };
  for (const auto& c : cases) {
    spill_test::TempDir dir;
    auto spilled = memory;
    tables_test::spill(spilled, dir);
    const auto& rows = spilled.spill->rows_file;
    std::string text;
    {
      std::ifstream in(rows, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    c.change(text);
    std::ofstream(rows, std::ios::binary | std::ios::trunc) << text;
    const auto whole = regex_analysis::spill::load_fully(rows);
    ASSERT_EQ(whole.has_value(), !c.fails) << c.name;
    for (const char* format : kFormats) {
      auto r = tables::export_results(spilled, format, kColumns, {});
      if (c.fails) {
        ASSERT_FALSE(r.has_value()) << c.name << " " << format;
        EXPECT_EQ(r.error(), whole.error()) << c.name << " " << format;
      } else {
        ASSERT_TRUE(r.has_value()) << c.name << " " << format << ": " << r.error();
        EXPECT_TRUE(*r == *in_memory(format)) << c.name << " " << format;
      }
    }
  }
}

TEST(ExportBytes, SubRowExportsKeepTheirBytes) {
  SmallParts parts;
  auto node = sub_row_node(40'000);
  auto r = tables::export_results(node, "table_html", kColumns, {});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_GT(r->html.size(), 2 * tables::TextBlocks::kBlock);
  EXPECT_EQ(digest(*r), "3243102:8ddab282e197b4de 23019888:62777d11d5c3e219");
}

// The export in parts joins to the plain text of the whole export (and,
// escaped as it renders, to the JSON escape of it), its batches cut
// between rows of hostile cells (quotes, commas, line breaks,
// multi-byte and invalid UTF-8), in view order and picked, in parts small
// and large enough for the room of the parts sent to be written again; the
// forms and rows it does not take answer null, to be rendered whole, and a
// format unknown is refused before any part.
TEST(ExportBytes, ExportInPartsJoinsToTheWholePlainText) {
  spill_test::TempDir dir;
  const auto node = hostile_node();
  // The rows a part thread renders of a full batch.
  for (const std::uint64_t range_rows : {16, 512}) {
    tables::ScopedMinRangeRows small(range_rows);
    for (const char* format : {"plain", "table_csv"}) {
      for (const Positions& pick : {Positions{}, picks()}) {
        auto whole = tables::export_results(node, format, kColumns, pick);
        ASSERT_TRUE(whole.has_value()) << whole.error();
        auto in_parts = tables::export_in_parts(export_pool(), node, format, kColumns, pick);
        ASSERT_TRUE(in_parts.has_value()) << in_parts.error();
        ASSERT_NE(*in_parts, nullptr) << format;
        std::string joined, part;
        std::size_t count = 0;
        while ((*in_parts)->next(part)) {
          joined += part;
          ++count;
        }
        EXPECT_TRUE(part.empty());
        EXPECT_GT(count, 3u) << format;
        EXPECT_EQ(joined.size(), whole->plain.size()) << format << " " << pick.size();
        EXPECT_TRUE(joined == whole->plain) << format << " " << pick.size();
        EXPECT_FALSE((*in_parts)->next(part));
        // Escaped as it renders, the parts join to the escape of the whole.
        std::string escaped_whole, escaped;
        util::json::append_escaped(escaped_whole, whole->plain);
        auto escaping = tables::export_in_parts(export_pool(), node, format, kColumns, pick, true);
        ASSERT_TRUE(escaping.has_value() && *escaping);
        while ((*escaping)->next(part)) escaped += part;
        EXPECT_TRUE(escaped == escaped_whole) << format << " " << pick.size() << " " << range_rows;
      }
    }
  }
  for (const char* format : {"html", "table_plain", "table_html"}) {
    auto r = tables::export_in_parts(export_pool(), node, format, kColumns, {});
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r, nullptr) << format;
  }
  auto spilled = hostile_node(true);
  tables_test::view_state(spilled).sortColumn.reset();
  tables_test::spill(spilled, dir);
  auto r = tables::export_in_parts(export_pool(), spilled, "table_csv", kColumns, {});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, nullptr);
  auto unknown = tables::export_in_parts(export_pool(), node, "csv", kColumns, {});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "Unknown export format: csv");
}

// Rows that are lines of the log, their groups spans of the line as read,
// export as the same rows held in memory: fields that stand for themselves
// (a line's text beyond its cells holding anything), fields to quote or
// escape (commas, quotes, backslashes, control bytes, bytes that are not
// UTF-8), groups past a row's own, rows of scoped captures among them; in
// storage order and picked, whole and, escaped as it renders, in parts.
TEST(ExportBytes, LineRowsExportAsTheSameRowsInMemory) {
  SmallParts parts;
  spill_test::TempDir dir;
  // Each line as the log holds it and as it is read.
  const std::pair<std::string, std::string> lines[] = {
      {"GET /a 200", "GET /a 200"},         {"GET /b,c 500", "GET /b,c 500"}, {"POST \"q\" 201", "POST \"q\" 201"},
      {"PUT \\x 204", "PUT \\x 204"},       {"DEL \t 1", "DEL \t 1"},         {"bad \xff 3", "bad \xEF\xBF\xBD 3"},
      {"ü ✓ 7 tail,\"x\"", "ü ✓ 7 tail,\"x\""}, {"a  b", "a  b"},                 {"crlf /r 9\r", "crlf /r 9"},
      {"one", "one"}};
  std::string bytes;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> at;
  for (int k = 0; k < 400; ++k)
    for (const auto& [raw, read] : lines) {
      at.emplace_back(bytes.size(), static_cast<std::uint32_t>(raw.size()));
      bytes += raw + "\n";
    }
  const auto path = dir.path() / "lines.log";
  std::ofstream(path, std::ios::binary) << bytes;
  auto log = m::LogText::open(path);
  ASSERT_TRUE(log) << log.error();
  m::NodeRows store(*log);
  for (std::size_t i = 0; i < at.size(); ++i) {
    // Groups 1..3: the first three words of the text as read.
    const std::string& text = lines[i % std::size(lines)].second;
    std::vector<m::GroupSpan> groups;
    for (std::size_t from = 0; groups.size() < 3 && from <= text.size();) {
      const std::size_t end = std::min(text.find(' ', from), text.size());
      groups.push_back({static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(end - from)});
      from = end + 1;
    }
    store.append_line(i + 1, at[i].first, at[i].second, groups);
    if (i % 97 == 5) store.append(tables_test::scoped({{"a.b", "x,y"}}));
  }
  auto line_node = m::RegexNode::make("node_1", "root");
  const auto held = store.to_vector();
  line_node.set_rows(std::move(store));
  line_node.resultView = m::NodeResultView::table;
  line_node.tableConfig = tables_test::table_node({}).tableConfig;
  const auto memory_node = tables_test::table_node(held);
  const std::vector<tables::ExportColumnSpec> columns = {
      {"Method", "$1"}, {"Path", "$2"}, {"Line", "$0"}, {"Status", "$3"}, {"None", "$7"}, {"Scoped", "$a.b"}};
  for (const Positions& pick : {Positions{}, Positions{3, 1, 1, 2, 4000, 5, 9}}) {
    auto want = tables::export_results(memory_node, "table_csv", columns, pick);
    auto got = tables::export_results(line_node, "table_csv", columns, pick);
    ASSERT_TRUE(want.has_value() && got.has_value());
    EXPECT_TRUE(*got == *want) << pick.size();
    std::string escaped_want, escaped;
    util::json::append_escaped(escaped_want, want->plain);
    auto escaping = tables::export_in_parts(export_pool(), line_node, "table_csv", columns, pick, true);
    ASSERT_TRUE(escaping.has_value() && *escaping);
    std::string part;
    while ((*escaping)->next(part)) escaped += part;
    EXPECT_TRUE(escaped == escaped_want) << pick.size();
  }
}

}  // namespace
