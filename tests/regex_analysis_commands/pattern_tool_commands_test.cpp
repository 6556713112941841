// Pattern tool commands: the root's lines read from the source in chunks
// of 5,000 up to maxLines, a node's rows (in memory or spilled), and the
// error texts of each source.
#include <fstream>
#include <memory>
#include <vector>

#include "commands_fixture.hpp"
#include "file_model/in_memory_buffer_manager.hpp"
#include "file_model/session.hpp"
#include "regex_analysis/discovery/sample_lines.hpp"
#include "regex_analysis/tables/table_queries.hpp"

namespace racmd_test {
namespace {

namespace m = regex_analysis::model;
using file_model::in_memory_buffer_manager::InMemoryBufferManager;
using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// A memory buffer whose private readers record the ranges they read.
class RecordingBuffer : public InMemoryBufferManager {
 public:
  RecordingBuffer(InMemoryBufferManager base, std::shared_ptr<Ranges> reads)
      : InMemoryBufferManager(std::move(base)), reads_(std::move(reads)) {}
  // Returns a fresh wrapper around the base's own reader, so commands read the real lines while
  // the ranges they ask for are noted.
  std::unique_ptr<file_model::source_reader::SourceReader> private_reader() const override {
    struct Reader : file_model::source_reader::SourceReader {
      std::unique_ptr<file_model::source_reader::SourceReader> inner;
      std::shared_ptr<Ranges> reads;
      std::uint64_t line_count() const override { return inner->line_count(); }
      std::expected<std::vector<file_model::line_descriptor::LineDescriptor>, std::string> read_lines(
          std::uint64_t start, std::uint64_t end) override {
        reads->emplace_back(start, end);
        return inner->read_lines(start, end);
      }
    };
    auto r = std::make_unique<Reader>();
    // The qualified call reaches the base version; an unqualified one would call this override
    // again without end.
    r->inner = InMemoryBufferManager::private_reader();
    r->reads = reads_;
    return r;
  }

 private:
  // Shared with the fixture and with the readers handed out, so the list stays valid whichever of
  // them is destroyed first.
  std::shared_ptr<Ranges> reads_;
};

class PatternTools : public CommandsTest {
 protected:
  // Registers the text under "f", the file id the sessions are created with. The registry lock
  // ends with this function, before a test sends its next command.
  void open_source(const std::string& text) {
    auto lock = state.get<file_model::session::SessionRegistry>().lock();
    (*lock)->register_buffer("f", std::make_unique<RecordingBuffer>(InMemoryBufferManager::from_text("f", "t", text), reads));
  }
  std::shared_ptr<Ranges> reads = std::make_shared<Ranges>();
};

TEST_F(PatternTools, RootReadsTheSourceInChunksUpToMaxLines) {
  std::string text;
  for (int i = 0; i < 12000; ++i) text += "job " + std::to_string(i) + " done\n";
  ASSERT_EQ(answer("ra_create_session", {{"fileId", "f"}}), R"("ra_1")");
  // A session can be created before its file is open; the missing buffer is reported when the
  // root's lines are needed.
  EXPECT_EQ(answer("ra_discover_patterns", {{"sessionId", "ra_1"}, {"nodeId", "root"}}),
            "error: File buffer not found for 'f'");
  open_source(text);
  // The words that stay the same become literals and the changing number becomes the capture n.
  // The count of 12000 also shows that the newline ending the text adds no further empty line.
  EXPECT_EQ(answer("ra_discover_patterns", {{"sessionId", "ra_1"}, {"nodeId", "root"}}),
            R"([{"regex":"^job\\s+(?P<n>\\d+)\\s+done$","example":"job 0 done","count":12000,"confidence":1.0,)"
            R"("sigParts":["L:job","S","V:int","S","L:done"],"isMerged":false}])");
  // 12000 lines make two full chunks of 5000 and a rest of 2000. Comparing the whole list also
  // proves that no line was read twice.
  EXPECT_EQ(*reads, (Ranges{{0, 5000}, {5000, 10000}, {10000, 12000}}));
  reads->clear();
  auto seven = call("ra_discover_patterns", {{"sessionId", "ra_1"}, {"nodeId", "root"}, {"maxLines", 7000}});
  ASSERT_TRUE(seven);
  EXPECT_EQ((*seven)[0]["count"], 7000);
  // maxLines cuts the second chunk short: 7000 - 5000 leaves 2000 lines, so reading stops at 7000
  // instead of 10000.
  EXPECT_EQ(*reads, (Ranges{{0, 5000}, {5000, 7000}}));
  // Zero means no lines and gives an empty list; it does not mean "no limit".
  EXPECT_EQ(answer("ra_discover_patterns", {{"sessionId", "ra_1"}, {"nodeId", "root"}, {"maxLines", 0}}), "[]");
  EXPECT_EQ(answer("ra_discover_patterns", {{"sessionId", "ra_9"}, {"nodeId", "root"}}), "error: Session 'ra_9' not found");
}

// No buffer is opened for "f" here, so the answers for the added node can come from its rows
// alone. The node passes through the states in turn: no rows, rows in memory, a missing spill
// file, an empty one.
TEST_F(PatternTools, NodesUseTheirRows) {
  ASSERT_EQ(answer("ra_create_session", {{"fileId", "f"}}), R"("ra_1")");
  EXPECT_EQ(answer("ra_discover_patterns", {{"sessionId", "ra_1"}, {"nodeId", "node_9"}}), "error: Node 'node_9' not found");
  const std::string nodeId = call("ra_add_node", {{"sessionId", "ra_1"}, {"parentId", "root"}, {"pattern", "x"},
                                                  {"replacement", ""}, {"searchType", "pcre2"}})->get<std::string>();
  EXPECT_EQ(answer("ra_discover_patterns", {{"sessionId", "ra_1"}, {"nodeId", nodeId}}),
            "error: No results on this node \xE2\x80\x94 run a search first, then Discover Patterns.");
  with_tree("ra_1", [&](m::RegexTree& t) {
    std::vector<m::ResultLine> rows(4);
    for (int i = 0; i < 4; ++i) rows[i].displayText = "x " + std::to_string(i);
    t.node(nodeId)->set_rows(std::move(rows));
    return 0;
  });
  auto found = call("ra_discover_patterns", {{"sessionId", "ra_1"}, {"nodeId", nodeId}});
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)[0]["count"], 4);

  // A window of 2 from offset 1 over "x 0" to "x 3" gives "x 1" and "x 2"; randomCount 0 adds no
  // drawn lines.
  const Json suggest = {{"sessionId", "ra_1"}, {"nodeId", nodeId}, {"offset", 1}, {"limit", 2}, {"randomCount", 0}};
  auto tree = call("ra_suggest_searches", suggest);
  ASSERT_TRUE(tree);
  EXPECT_EQ((*tree)["root"]["sampleLines"], Json({"x 1", "x 2"}));
  Json behind = suggest;
  // The four rows have offsets 0 to 3, so 4 lies just past the end and the empty window is an
  // error, not an empty tree.
  behind["offset"] = 4;
  EXPECT_EQ(answer("ra_suggest_searches", behind), "error: No results to analyse \xE2\x80\x94 run the parent search first.");

  // Spilled rows are read back; a missing spill file is the store's error.
  const auto rowsFile = tmp() / "rows.jsonl";
  with_tree("ra_1", [&](m::RegexTree& t) {
    // The rows in memory are dropped first, so the spill is the one source left. Its file does not
    // exist yet.
    t.node(nodeId)->clear_rows();
    t.node(nodeId)->spill = m::DiskResults{rowsFile, tmp() / "rows.idx", std::nullopt, 0};
    return 0;
  });
  const auto failed = answer("ra_discover_patterns", {{"sessionId", "ra_1"}, {"nodeId", nodeId}});
  EXPECT_TRUE(failed.starts_with("error: Failed to load spilled results: ")) << failed;
  // The temporary stream creates an empty file and closes it within this statement. A spill
  // without rows then answers an empty list, whereas a node that never ran a search answers an
  // error.
  std::ofstream(rowsFile) << "";
  EXPECT_EQ(answer("ra_discover_patterns", {{"sessionId", "ra_1"}, {"nodeId", nodeId}}), "[]");
}


// Suggestions sample a node in memory in the order and with the filters of
// its table view, as the rows a child search takes: windows and seeded draws
// give the texts of those rows.
TEST_F(PatternTools, SuggestionsSampleTheRowsOfTheTableView) {
  ASSERT_EQ(answer("ra_create_session", {{"fileId", "f"}}), R"("ra_1")");
  const std::string nodeId = call("ra_add_node", {{"sessionId", "ra_1"}, {"parentId", "root"}, {"pattern", "x"},
                                                  {"replacement", ""}, {"searchType", "pcre2"}})->get<std::string>();
  with_tree("ra_1", [&](m::RegexTree& t) {
    std::vector<m::ResultLine> rows;
    for (int i = 0; i < 40; ++i) {
      m::ResultLine r;
      r.lineNumber = static_cast<std::uint64_t>(i);
      r.displayText = "row " + std::to_string(i) + (i % 3 == 0 ? " odd" : " even");
      // Index 0 is the whole match, so $1 reads the kind and $2 the number. As 7 and 40 share no
      // factor, (i * 7) % 40 gives 40 different numbers, and the sort has no ties that could make
      // the order unclear.
      r.captures = {"", i % 3 == 0 ? "odd" : "even", std::to_string((i * 7) % 40)};
      rows.push_back(std::move(r));
    }
    m::RegexNode& n = *t.node(nodeId);
    n.set_rows(std::move(rows));
    n.resultView = m::NodeResultView::table;
    m::TableConfig table;
    table.tableName = "t";
    // The decimal type makes Num compare by value; compared as text, "9" would come before "39" in
    // descending order.
    table.columns = {{"Kind", "$1", std::nullopt}, {"Num", "$2", m::ColumnSortType::decimal}};
    table.viewState.emplace();
    table.viewState->sortColumn = "Num";
    table.viewState->sortDescending = true;
    table.viewState->columnFilters["Kind"] = {"even"};
    n.tableConfig = table;
    return 0;
  });
  struct Case {
    std::uint64_t offset, limit, randomCount;
  };
  // The cases cover no limits at all, a plain window, draws alone, and a window together with 26
  // draws, as many as the rows the filter keeps (40 less the 14 multiples of 3).
  for (const Case c : {Case{0, 0, 0}, Case{3, 5, 0}, Case{0, 0, 7}, Case{2, 1, 26}}) {
    const Json args = {{"sessionId", "ra_1"}, {"nodeId", nodeId}, {"offset", c.offset}, {"limit", c.limit},
                       {"randomCount", c.randomCount}, {"randomSeed", 9}};
    // The expected lines come from the rows a child search would take, sampled with the same seed
    // 9 as the command, so the draws can be compared exactly.
    const auto want = with_tree("ra_1", [&](m::RegexTree& t) {
      return regex_analysis::discovery::suggest::sample_lines(
          regex_analysis::tables::parent_results_for_child_search(*t.node(nodeId)), c.offset, c.limit,
          c.randomCount, 9);
    });
    // Two empty lists would compare equal and prove nothing. It also shows that limit 0 with
    // randomCount 0 still yields lines.
    ASSERT_FALSE(want.empty());
    auto tree = call("ra_suggest_searches", args);
    ASSERT_TRUE(tree) << tree.error();
    EXPECT_EQ((*tree)["root"]["sampleLines"], Json(want)) << c.offset << " " << c.limit << " " << c.randomCount;
  }
  // The view shows the even rows only, highest number first.
  auto first = call("ra_suggest_searches", {{"sessionId", "ra_1"}, {"nodeId", nodeId}, {"offset", 0}, {"limit", 2},
                                            {"randomCount", 0}});
  ASSERT_TRUE(first);
  // Row 17 has 119 % 40 = 39 and row 34 has 238 % 40 = 38, the two highest numbers, and neither
  // index is a multiple of 3, so both pass the filter.
  EXPECT_EQ((*first)["root"]["sampleLines"], Json({"row 17 even", "row 34 even"}));
}

}  // namespace
}  // namespace racmd_test
