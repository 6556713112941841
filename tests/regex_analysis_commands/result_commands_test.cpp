// Result commands over rows held in memory: paging at the end of the rows,
// rows completed from their display text, decoration offsets in UTF-16.
#include "commands_fixture.hpp"
#include "regex_analysis/commands/utf16_offsets.hpp"
#include "regex_analysis/spill/spill_writer.hpp"

namespace racmd_test {
namespace {

namespace m = regex_analysis::model;

// Offsets inside a character round down to its start, and offsets past the end clamp to the text's
// length.
TEST(Utf16Offsets, BytesToCodeUnits) {
  using regex_analysis::commands::utf8_to_utf16_offset;
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the b
  // would join \xb1 and overflow a char.
  const std::string anb = "a\xc3\xb1" "b";     // a ñ b
  const std::string astral = "\xf0\x9f\x98\x80x";  // U+1F600 x
  // In the first text ñ takes bytes 1 and 2 but one unit, so byte 2 falls inside it and gives 1,
  // while byte 3 gives 2. The astral character takes four bytes and two units (a surrogate pair),
  // so byte 4 gives 2 and byte 2 gives 0.
  struct Case {
    const std::string* text;
    std::uint64_t bytes;
    std::uint64_t units;
  } cases[] = {{&anb, 0, 0}, {&anb, 1, 1}, {&anb, 2, 1}, {&anb, 3, 2}, {&anb, 4, 3}, {&anb, 100, 3},
               {&astral, 4, 2}, {&astral, 5, 3}, {&astral, 2, 0}};
  for (const auto& c : cases) EXPECT_EQ(utf8_to_utf16_offset(*c.text, c.bytes), c.units) << *c.text << " " << c.bytes;
}

// Puts ten rows straight into the root node, so no run is needed. Rows 0 to 8 hold only a line
// number and display text; row 9 carries the captures and decorations.
class Results : public CommandsTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(answer("ra_create_session", {{"fileId", "f"}}), R"("ra_1")");
    with_tree("ra_1", [](m::RegexTree& t) {
      std::vector<m::ResultLine> rows;
      for (int i = 0; i < 10; ++i) {
        m::ResultLine r;
        r.lineNumber = static_cast<std::uint64_t>(i);
        r.displayText = "l" + std::to_string(i);
        rows.push_back(r);
      }
      // The empty first capture stands for the whole text: the reply fills it from the display
      // text, as it does the unset original text.
      rows[9].captures = {"", "9"};
      rows[9].displayText = "a\xc3\xb1" "b";
      // Byte ranges: 1 to 3 covers ñ exactly, 0 to 2 ends in the middle of it.
      rows[9].decorations = {{.start = 1, .end = 3}, {.start = 0, .end = 2}};
      t.node("root")->set_rows(std::move(rows));
      return 0;
    });
  }
  // Returns the reply as raw text, so that callers can compare it byte for byte.
  std::string page(std::uint64_t offset, std::uint64_t limit) {
    return answer("ra_get_results", {{"sessionId", "ra_1"}, {"nodeId", "root"}, {"offset", offset}, {"limit", limit}});
  }
};

TEST_F(Results, PagingCountAndCompletedRows) {
  EXPECT_EQ(answer("ra_get_result_count", {{"sessionId", "ra_1"}, {"nodeId", "root"}}), "10");
  const Json p = Json::parse(page(8, 5));
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0]["displayText"], "l8");
  EXPECT_EQ(p[0]["originalText"], "l8");
  // A row with no captures at all gets none; only an existing empty first one is filled.
  EXPECT_EQ(p[0]["captures"], Json::array());
  EXPECT_EQ(p[1]["originalText"], "a\xc3\xb1" "b");
  EXPECT_EQ(p[1]["captures"], Json::parse(R"(["añb","9"])"));
  EXPECT_EQ(p[1]["decorations"][0]["start"], 1);
  EXPECT_EQ(p[1]["decorations"][0]["end"], 2);
  EXPECT_EQ(p[1]["decorations"][1]["end"], 1);
  EXPECT_EQ(page(10, 5), "[]");
  EXPECT_EQ(page(0, 0), "[]");
  // Offset plus limit would wrap here (3 + UINT64_MAX is 2 in 64 bits), yet the page must still
  // hold the seven rows left.
  EXPECT_EQ(page(3, UINT64_MAX).size(), page(3, 7).size());
  EXPECT_EQ(answer("ra_get_results", {{"sessionId", "ra_1"}, {"nodeId", "x"}, {"offset", 0}, {"limit", 1}}),
            "error: Node 'x' not found");
  EXPECT_EQ(answer("ra_get_results", {{"sessionId", "ra_1"}, {"nodeId", "root"}, {"offset", -1}, {"limit", 1}}),
            "error: invalid args `offset` for command `ra_get_results`: invalid value: integer `-1`, expected u64");
  // The stored rows keep their byte offsets.
  with_tree("ra_1", [](m::RegexTree& t) {
    // Page 8 above answered 2 for this end, so the conversion must work on the reply and not on
    // the tree; otherwise a second page would convert twice.
    EXPECT_EQ(t.node("root")->rows()[9].decorations[0].end, 3u);
    return 0;
  });
}

// The page goes out as the writer's text: it must be the bytes the JSON
// library dumps for the same rows, whatever characters they hold.
TEST_F(Results, PageIsTheLibrarysCompactDump) {
  with_tree("ra_1", [](m::RegexTree& t) {
    t.node("root")->edit_rows([](std::vector<m::ResultLine>& rows) {
      rows[2].displayText = std::string("q\"b\\s/\x01\x1f\x7f\t\r\n\b\f") + "\xe2\x82\xac \xf0\x9f\x98\x80";
      rows[2].originalText = "orig \"x\"";
      rows[2].captures = {"", "\x02", "\xc3\xa9"};
      rows[2].decorations = {{.start = 0, .end = 2, .fgColor = "#f00", .bgColor = "rgb(1, 2, 3)", .bold = true},
                             {.start = 3, .end = 9, .underline = true}};
      rows[2].captureStyles = {{"$2", {.fgColor = "red"}}, {"$1", {.bgColor = "\"blue\""}}};
      rows[2].scopedCaptures = {{"k\n", "v\x03"}, {"a", ""}};
    });
    return 0;
  });
  // The whole set, the awkward row alone, the last row alone, and an empty page past the end.
  for (auto [offset, limit] : {std::pair<std::uint64_t, std::uint64_t>{0, 10}, {2, 1}, {9, 1}, {10, 1}}) {
    const std::string text = page(offset, limit);
    EXPECT_EQ(text, Json::parse(text).dump()) << offset;
  }
  // The round trip above holds for any compact JSON, even with wrong values, so the content is
  // checked separately. The first nine bytes of this row are ASCII, hence end stays 9.
  const Json row = Json::parse(page(2, 1))[0];
  EXPECT_EQ(row["scopedCaptures"]["k\n"], "v\x03");
  EXPECT_EQ(row["decorations"][1]["end"], 9);
}

TEST_F(Results, TextSearch) {
  with_tree("ra_1", [](m::RegexTree& t) {
    // The new text has a capital L but no small one, so row 4 answers the query "l" only when case
    // is folded.
    t.node("root")->edit_rows([](std::vector<m::ResultLine>& rows) { rows[4].displayText = "Error at L4"; });
    return 0;
  });
  auto search = [&](Json query, Json folding) {
    return answer("ra_result_text_search",
                  {{"sessionId", "ra_1"}, {"nodeId", "root"}, {"query", query}, {"caseInsensitive", folding}});
  };
  // A null flag folds case, as leaving it out does. Row 9 is missing because its text has no l.
  EXPECT_EQ(search("l", nullptr), "[0,1,2,3,4,5,6,7,8]");
  EXPECT_EQ(search("error", nullptr), "[4]");
  EXPECT_EQ(search("error", false), "[]");
  // An empty query finds nothing instead of matching every row.
  EXPECT_EQ(search("", nullptr), "[]");
  EXPECT_EQ(answer("ra_result_text_search", {{"sessionId", "ra_1"}, {"nodeId", "zz"}, {"query", "l"}}),
            "error: Node 'zz' not found");
  with_tree("ra_1", [](m::RegexTree& t) {
    // The same query that found nine rows finds none once the node shows its results as a table.
    t.node("root")->resultView = m::NodeResultView::table;
    return 0;
  });
  EXPECT_EQ(search("l", nullptr), "[]");
}

TEST_F(Results, TextSearchOverRemovedSpillAnswersTheStoresError) {
  namespace fs = std::filesystem;
  const fs::path rows_file = tmp() / "tv_root.jsonl";
  with_tree("ra_1", [&](m::RegexTree& t) {
    auto* node = t.node("root");
    regex_analysis::spill::LaunchLocks locks;
    // The rows are written out before they are cleared below; from then on the node reaches them
    // only through the spill handle.
    auto w = regex_analysis::spill::write_results(node->rows().to_vector(), rows_file,
                                                         tmp() / "tv_root.jsonl.idx", locks);
    EXPECT_TRUE(w.has_value()) << w.error();
    if (w) node->spill = w->handle;
    node->clear_rows();
    return 0;
  });
  auto search = [&] {
    return answer("ra_result_text_search", {{"sessionId", "ra_1"}, {"nodeId", "root"}, {"query", "l"}});
  };
  // Same answer as from memory, now read from the file.
  EXPECT_EQ(search(), "[0,1,2,3,4,5,6,7,8]");
  // Rows that cannot be read are a failure, as for every other reader, not
  // a search that found nothing.
  fs::remove(rows_file);
  EXPECT_EQ(search(), "error: Cannot open " + rows_file.string() + ": No such file or directory (os error 2)");
  EXPECT_TRUE(page(0, 1).starts_with("error: Cannot open ")) << page(0, 1);
}

}  // namespace
}  // namespace racmd_test
