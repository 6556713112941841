// Root scans of the log, searches over rows, the token window and the log
// line stream, with their progress lines, caps and counters.
#include <gtest/gtest.h>

#include "file_model/split_parts.hpp"
#include "log_fixture.hpp"
#include "regex_analysis/engine/log_line_stream.hpp"
#include "regex_analysis/engine/parent_search.hpp"
#include "regex_analysis/engine/root_search.hpp"
#include "regex_analysis/engine/row_filters.hpp"
#include "regex_analysis/engine/window_filter.hpp"
#include "row_helpers.hpp"

using namespace regex_analysis::engine;
using namespace engine_test;
using regex_analysis::model::NodeWindow;
using regex_analysis::model::SearchType;

namespace {

// Records the progress lines a search sends, in order, so that a test can compare the whole list
// or count one message.
struct Capture {
  std::vector<std::string> lines;
  // The returned callback holds a pointer to this object, so the Capture has to stay in place,
  // neither moved nor destroyed, until the search that uses it has returned.
  ProgressFn fn() {
    return [this](std::string s) { lines.push_back(std::move(s)); };
  }
  // Counts lines equal to the whole message; a line that merely contains the text does not count.
  std::size_t count(const std::string& s) const { return std::count(lines.begin(), lines.end(), s); }
};

// Shared by the searches that must run to their own end. No test here sets it; a test that needs a
// cancel makes its own flag, so one test cannot stop the searches of another.
CancelFlag not_cancelled{false};

}  // namespace

TEST(RootScan, ChunkMessagesAndRows) {
  TempDir dir;
  auto buf = open_log(dir.write("a.log", numbered_log(12000, [](std::size_t i) { return i % 1000 == 7; })));
  Capture p;
  RunStats stats;
  auto r = search_file_buffered("^hit (\\d+)", buf, {stats, not_cancelled, p.fn(), 0});
  ASSERT_TRUE(r) << r.error();
  // The scan announces each block of 5000 lines by its half-open range, and the last range is
  // clipped to the line count: 10000-12000, not 10000-15000.
  EXPECT_EQ(p.lines, (std::vector<std::string>{"Searching root file lines 0-5000", "Searching root file lines 5000-10000",
                                               "Searching root file lines 10000-12000"}));
  ASSERT_EQ(r->rows.size(), 12u);
  EXPECT_EQ(r->rows[0].lineNumber, 7u);
  EXPECT_EQ(r->rows[0].displayText, "hit 7");
  // Slot 0 of the captures stays blank and group 1 sits at index 1, so a group's number is also
  // its index.
  EXPECT_EQ(r->rows[0].captures, (std::vector<std::string>{"", "7"}));
  EXPECT_TRUE(r->rows[0].originalText.empty());
  // The counter goes up once per line tested, whether or not the line matches.
  EXPECT_EQ(stats.regexOps, 12000u);
}

TEST(RootScan, ResultCapStopsWithOneMessage) {
  TempDir dir;
  // The 50 hits are the first 50 lines, so a cap of 10 is reached well inside the first block of
  // 5000 lines.
  auto big = open_log(dir.write("big.log", numbered_log(12000, [](std::size_t i) { return i < 50; })));
  Capture p;
  RunStats stats;
  auto r = search_file_buffered("hit", big, {stats, not_cancelled, p.fn(), 10});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rows.size(), 10u);
  // Stopping at the cap is a normal end; the cancelled flag is kept for a stop the caller asked
  // for.
  EXPECT_FALSE(r->cancelled);
  EXPECT_EQ(p.count("Result cap (10) reached — search stopped early"), 1u);
  // The next block is not even announced once the cap has ended the scan.
  EXPECT_EQ(p.count("Searching root file lines 5000-10000"), 0u);
  EXPECT_EQ(stats.regexOps, 11u);  // lines 0..9 matched, line 10 noticed the cap

  // A 4000-line log fits in a single block. The cap still limits the rows to 10, but here no
  // message about stopping early is expected.
  auto small = memory_log(numbered_log(4000, [](std::size_t i) { return i < 50; }));
  Capture q;
  RunStats s2;
  auto r2 = search_file_buffered("hit", small, {s2, not_cancelled, q.fn(), 10});
  EXPECT_EQ(r2->rows.size(), 10u);
  EXPECT_EQ(q.count("Result cap (10) reached — search stopped early"), 0u);
}

TEST(RootScan, CancelEmptyLogInvalidPatternAndFallback) {
  auto mem = memory_log("alpha\nbeta\n");
  // The flag is set before the search starts, so each search type has to notice it before it
  // reports progress or yields a row. A cancel is a successful answer marked cancelled, not an
  // error.
  CancelFlag cancelled{true};
  for (auto t : {SearchType::pcre2, SearchType::ripGrep, SearchType::ripGrepPcre2}) {
    Capture p;
    RunStats stats;
    auto r = search_root_file("a", t, mem, {stats, cancelled, p.fn(), 0});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->cancelled);
    EXPECT_TRUE(r->rows.empty());
    EXPECT_TRUE(p.lines.empty());
  }
  // With no lines there is no block to announce, so an empty log gives neither rows nor progress
  // lines.
  auto empty = memory_log("");
  Capture p;
  RunStats stats;
  auto e = search_root_file("a", SearchType::pcre2, empty, {stats, not_cancelled, p.fn(), 0});
  EXPECT_TRUE(e->rows.empty());
  EXPECT_TRUE(p.lines.empty());
  // The unclosed group cannot compile. The caller gets an error with a fixed prefix, which keeps a
  // bad pattern apart from a pattern that found nothing.
  auto bad = search_root_file("(", SearchType::pcre2, mem, {stats, not_cancelled, p.fn(), 0});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Invalid regex: ")) << bad.error();
}

TEST(RowSearch, CapturesOfAlternativesAndOptionalNamedGroups) {
  Rows parent = {row(3, "only b here"), row(4, "key=")};
  RunStats stats;
  Capture p;
  // On "b" the first alternative takes no part in the match. Its group still fills slot 1 with an
  // empty text, so the second group stays at index 2 instead of sliding down.
  auto alt = search_results("(a)|(b)", {row(3, "b")}, {stats, not_cancelled, p.fn(), 0});
  ASSERT_EQ(alt->rows.size(), 1u);
  EXPECT_EQ(alt->rows[0].captures, (std::vector<std::string>{"", "", "b"}));
  // Row 3 has no "key=" and drops out. Row 4 matches with the optional group unset: the group
  // keeps an empty slot by number, but gets no entry by name in the scoped captures.
  auto opt = search_results("key=(?<v>\\d+)?", parent, {stats, not_cancelled, p.fn(), 0});
  ASSERT_EQ(opt->rows.size(), 1u);
  EXPECT_EQ(opt->rows[0].lineNumber, 4u);
  EXPECT_EQ(opt->rows[0].captures, (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(opt->rows[0].scopedCaptures.empty());
}

TEST(RowSearch, ProgressCapAndCancel) {
  Rows many;
  for (int i = 0; i < 2500; ++i) many.push_back(row(i, "x"));
  Capture p;
  RunStats stats;
  // "y" matches none of the rows, so the search walks the full parent. Progress is reported at
  // indexes 0, 1000 and 2000, and the counter ends at 2500.
  auto r = search_results("y", many, {stats, not_cancelled, p.fn(), 0});
  EXPECT_EQ(p.lines, (std::vector<std::string>{"Searching parent results... 0/2500", "Searching parent results... 1000/2500",
                                               "Searching parent results... 2000/2500"}));
  EXPECT_EQ(stats.regexOps, 2500u);

  Rows twenty(many.begin(), many.begin() + 20);
  Capture q;
  RunStats s2;
  auto capped = search_results("x", twenty, {s2, not_cancelled, q.fn(), 5});
  EXPECT_EQ(lines_of(capped->rows), (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(q.count("Result cap (5) reached at parent index 5 / 20 — search stopped early"), 1u);
  // Here the cap is noticed before the row at index 5 is matched, so five rows cost five engine
  // calls. The root scan above spends one call more than its cap.
  EXPECT_EQ(s2.regexOps, 5u);

  CancelFlag cancelled{true};
  Capture c;
  // A flag that is already set stops the search before its first progress line, "0/20", is sent.
  auto none = search_results("x", twenty, {s2, cancelled, c.fn(), 0});
  EXPECT_TRUE(none->cancelled);
  EXPECT_TRUE(c.lines.empty());
  // An empty parent returns before any progress line as well, which keeps a "0/0" line out of the
  // output.
  auto multi_none = search_results_multi({"x"}, {}, {s2, not_cancelled, c.fn(), 0});
  EXPECT_TRUE(multi_none->rows.empty());
  EXPECT_TRUE(c.lines.empty());
}

TEST(RowSearch, MultiPatternScopes) {
  RunStats stats;
  Capture p;
  Rows parent = {row(0, "addr=0x1F"), row(1, "both ab"), row(2, "only b"), row(3, "none")};
  // Scopes are lettered by position in the list. The blank second pattern is skipped but keeps its
  // letter, so "b" reports under scope "c" and the names of later patterns do not shift.
  auto r = search_results_multi({"addr=(?<addr>\\S+)", "  ", "b"}, parent, {stats, not_cancelled, p.fn(), 0});
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->rows.size(), 3u);
  // A match is stored under its scope by number, with 0 for the whole match, and a named group is
  // stored both with the scope and under its bare name.
  EXPECT_EQ(r->rows[0].scopedCaptures, (std::map<std::string, std::string>{
                                          {"a.0", "addr=0x1F"}, {"a.1", "0x1F"}, {"a.addr", "0x1F"}, {"addr", "0x1F"}}));
  // With several patterns the groups live in the scoped captures; the plain list stays empty.
  EXPECT_TRUE(r->rows[0].captures.empty());
  EXPECT_EQ(r->rows[1].scopedCaptures, (std::map<std::string, std::string>{{"c.0", "b"}}));
  // Rows 0..3 cost 1 (a matches), 2, 2, 2.
  EXPECT_EQ(stats.regexOps, 7u);

  RunStats s2;
  // The broken pattern holds scope "b" and costs a warning, not the search. Row 0 fits both
  // remaining patterns, "addr" and the "x" in "0x1F", yet appears once, because the first pattern
  // that matches a row ends the work on it.
  auto w = search_results_multi({"addr", "(", "x"}, parent, {s2, not_cancelled, p.fn(), 0});
  ASSERT_EQ(s2.warnings.size(), 1u);
  EXPECT_TRUE(s2.warnings[0].starts_with("Pattern '(' (scope 'b') failed to compile: ")) << s2.warnings[0];
  EXPECT_TRUE(s2.warnings[0].ends_with(" — pattern skipped."));
  EXPECT_EQ(w->rows.size(), 1u);
}

TEST(WindowFilter, Bounds) {
  // The window's members are the start token, the end token, the rows to keep before the start and
  // the rows to keep after the end.
  struct Case {
    const char* name;
    NodeWindow window;
    std::vector<std::uint64_t> want;
  };
  // Rows 0..10; "S" at 5 and 8, "E" at 5 and 9.
  Rows rows;
  // Row 5 becomes "SEr", row 8 "Sr" and row 9 "Er"; the rest are "r". Row 5 carries both tokens in
  // order to test whether the opening row can also close the window.
  for (int i = 0; i <= 10; ++i)
    rows.push_back(row(i, std::string(i == 5 || i == 8 ? "S" : "") + (i == 5 || i == 9 ? "E" : "") + "r"));
  // The first start match, row 5, opens the window, and the end is looked for from the next row
  // on, so row 9 closes it. With three rows after, 9 + 3 = 12 is clipped to row 10; with ten
  // before, 5 - 10 is clipped to row 0. A blank end token means no end, and a blank start token
  // switches the window off, even when an end is given.
  const std::vector<Case> cases = {
      {"no end, two before", {"S", "", 2, {}}, {3, 4, 5, 6, 7, 8, 9, 10}},
      {"ten before starts at zero", {"S", " ", 10, {}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"opening row does not close; after clipped", {"S", "E", {}, 3}, {5, 6, 7, 8, 9, 10}},
      {"end with one after", {"S", "E", 0, 1}, {5, 6, 7, 8, 9, 10}},
      {"end exactly", {"S", "E", {}, {}}, {5, 6, 7, 8, 9}},
      {"blank start keeps all", {"  ", "E", {}, {}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"no start match", {"Z", "", {}, {}}, {}},
  };
  for (const auto& c : cases) {
    RunStats stats;
    EXPECT_EQ(lines_of(apply_window_filter(rows, c.window, stats).value()), c.want) << c.name;
  }
  RunStats stats;
  apply_window_filter(rows, {"Z", "", {}, {}}, stats);
  // "Z" is tried on each of the 11 rows before the window is known to be empty.
  EXPECT_EQ(stats.regexOps, 11u);
  RunStats bad;
  // A start token that does not compile keeps all 11 rows and warns, whereas a valid token without
  // a match keeps none.
  EXPECT_EQ(apply_window_filter(rows, {"(", "", {}, {}}, bad).value().size(), 11u);
  ASSERT_EQ(bad.warnings.size(), 1u);
  EXPECT_TRUE(bad.warnings[0].starts_with("Window start_token regex '(' is invalid ("));
  EXPECT_TRUE(bad.warnings[0].ends_with("). The window filter was skipped — every row was kept."));
  RunStats bad_end;
  // A broken end token loses just the end: the window still opens at row 5 and runs to the last
  // row.
  EXPECT_EQ(lines_of(apply_window_filter(rows, {"S", "(", {}, {}}, bad_end).value()),
            (std::vector<std::uint64_t>{5, 6, 7, 8, 9, 10}));
  ASSERT_EQ(bad_end.warnings.size(), 1u);
  EXPECT_TRUE(bad_end.warnings[0].ends_with("). The window now extends to the end of the parent's results."));
}

// A constrained child reads its parent's store in place: the rows a line
// range and then a window keep, the engine calls and the warnings, as the
// two filters give them over the store's rows as a list.
TEST(WindowFilter, ReadFromAStoreAsFromItsList) {
  using O = std::optional<std::uint64_t>;
  struct Case {
    const char* name;
    O start, end;
    std::optional<NodeWindow> window;
  };
  // Rows at lines 0..22 in steps of 2, with a copy of line 10; "S" at 6 and
  // 14, "E" at 10 and 18.
  Rows rows;
  for (std::uint64_t i = 0; i <= 22; i += 2) {
    rows.push_back(row(i, std::string(i == 6 || i == 14 ? "S" : "") + (i == 10 || i == 18 ? "E" : "") + "r",
                       {"", std::to_string(i)}, {{"k", "v"}}));
    if (i == 10) rows.push_back(row(i, "copy E"));
  }
  const std::vector<Case> cases = {
      {"nothing", O{}, O{}, std::nullopt},
      {"range only", O{5}, O{15}, std::nullopt},
      {"range keeps nothing", O{30}, O{}, std::nullopt},
      {"window only", O{}, O{}, NodeWindow{"S", "E", 1, 1}},
      {"window inside a range", O{8}, O{20}, NodeWindow{"S", "E", 1, 0}},
      {"window without an end", O{}, O{12}, NodeWindow{"S", "", 0, {}}},
      {"window start outside the range", O{16}, O{}, NodeWindow{"^S", "", {}, {}}},
      {"blank start keeps the range", O{4}, O{8}, NodeWindow{" ", "E", {}, {}}},
      {"bad start", O{2}, O{}, NodeWindow{"(", "", {}, {}}},
      {"bad end", O{}, O{}, NodeWindow{"S", "(", {}, {}}},
  };
  const auto store = regex_analysis::model::NodeRows::of(rows);
  for (const auto& c : cases) {
    RunStats want_stats, got_stats;
    // The expected answer comes from the two list filters run one after the other, each case with
    // fresh counters, so the in-place read must also match them in engine calls and warnings.
    Rows want = apply_range_filter(rows, c.start, c.end);
    if (c.window) want = apply_window_filter(std::move(want), *c.window, want_stats).value();
    // A null pointer stands for "no window"; otherwise it points into the case, which outlives the
    // call.
    const Rows got = read_range_and_window(store, c.start, c.end, c.window ? &*c.window : nullptr, got_stats).value();
    EXPECT_EQ(got, want) << c.name;
    EXPECT_EQ(got_stats.regexOps, want_stats.regexOps) << c.name;
    EXPECT_EQ(got_stats.warnings, want_stats.warnings) << c.name;
  }
}

TEST(LogLineStream, SameLinesAsTheBuffer) {
  TempDir dir;
  // These lines mix CRLF and LF endings, an invalid UTF-8 byte, an empty line and a carriage
  // return in front of a CRLF. The final line has no line break.
  std::string text = "first\r\nsecond\n\xff bad byte\n\nCR only\r\r\n";
  for (int i = 0; i < 3000; ++i) text += "filler line " + std::to_string(i) + "\n";
  text += "last without newline";
  auto buf = open_log(dir.write("mixed.log", text));
  const std::uint64_t n = buf.metadata().line_count;
  auto want = buf.read_lines_direct(0, n);
  ASSERT_TRUE(want);
  LogLineStream stream(buf);
  Lines all, chunk;
  // There are 3006 lines, so the fifth read asks for 2800 to 3500 and has to stop at the end of
  // the log. Each read replaces what the chunk held; otherwise the joined list would contain
  // repeats.
  for (std::uint64_t s = 0; s < n; s += 700) {
    ASSERT_TRUE(stream.read(s, s + 700, chunk));
    all.insert(all.end(), chunk.begin(), chunk.end());
  }
  EXPECT_EQ(all, *want);
  // A jump backwards and windows anywhere give the same lines too.
  ASSERT_TRUE(stream.read(1, 4, chunk));
  EXPECT_EQ(chunk, Lines(want->begin() + 1, want->begin() + 4));
  // The window at n - 2 asks for five lines beyond the end and is expected to give the last two.
  // The starts also jump back and forth, so no read may rely on where the one before it stopped.
  for (auto [s, e] : {std::pair<std::uint64_t, std::uint64_t>{0, 3}, {2, 6}, {n - 2, n + 5}, {1500, 1510}}) {
    ASSERT_TRUE(stream.read_window(s, e, chunk));
    EXPECT_EQ(chunk, Lines(want->begin() + s, want->begin() + std::min(e, n))) << s;
  }
}

TEST(LoadFileLines, OneBasedInclusiveBounds) {
  auto mem = memory_log("l1\nl2\nl3\nl4\n");
  using O = std::optional<std::uint64_t>;
  struct Case {
    O first, last;
    std::vector<std::uint64_t> want;
  };
  for (const auto& c : std::vector<Case>{{O{0}, O{}, {0, 1, 2, 3}},
                                         {O{1}, O{2}, {0, 1}},
                                         {O{3}, O{3}, {2}},
                                         {O{10}, O{9}, {}},
                                         {O{2}, O{99}, {1, 2, 3}}}) {
    auto r = load_file_lines_as_results(mem, c.first, c.last);
    ASSERT_TRUE(r);
    EXPECT_EQ(lines_of(*r), c.want);
  }
}

TEST(LogLinesSearch, RangeWindowAndConstrainedMessage) {
  TempDir dir;
  auto buf = open_log(dir.write("w.log", numbered_log(300, [](std::size_t i) { return i % 10 == 0; })));
  Capture p;
  RunStats stats;
  NodeWindow window{"hit 120", "hit 150", 1, 2};
  // The search holds a pointer to the window, so the window must live until the call returns.
  // Bounds 101 and 200 are one-based and inclusive.
  LogLinesSearch what{{"hit (\\d+)"}, false, 101, 200, &window, true, "node_7"};
  auto r = search_log_lines(buf, what, {stats, not_cancelled, p.fn(), 0});
  ASSERT_TRUE(r) << r.error();
  // Window rows: lines 119..152 of the range 100..199.
  EXPECT_EQ(p.count("Searching 34 constrained lines for node 'node_7'"), 1u);
  // "hit 120" opens the window at 120 and one row before makes it 119; "hit 150" closes it and two
  // rows after make it 152. That leaves 34 lines, with hits on every tenth.
  EXPECT_EQ(lines_of(r->rows), (std::vector<std::uint64_t>{120, 130, 140, 150}));
  EXPECT_EQ(r->rows[1].captures, (std::vector<std::string>{"", "130"}));

  // Several patterns over the whole log, without a window.
  Capture q;
  LogLinesSearch multi{{"hit 29\\d", "line 5$"}, true, {}, {}, nullptr, false, "node_8"};
  auto m = search_log_lines(buf, multi, {stats, not_cancelled, q.fn(), 0});
  EXPECT_EQ(lines_of(m->rows), (std::vector<std::uint64_t>{5, 290}));
  EXPECT_EQ(m->rows[0].scopedCaptures.at("b.0"), "line 5");
  EXPECT_EQ(q.lines.front(), "Multi-pattern search... 0/300");
}

// A pattern on which PCRE2 runs out of its budget: where the text is ASCII
// the exact fallback still finds the row; on a line with a non-ASCII letter
// no exact fallback exists and every search over rows or log lines answers
// the engine's error instead of a silent "no match".
TEST(RowSearch, AnEngineThatGaveUpIsAnErrorNeverNoMatch) {
  const std::string as(40, 'a');
  // The nested quantifier can split 40 letters in 2^39 ways, and with no "c" behind them each
  // attempt fails, so the engine uses up its budget before it tries the "x" alternative.
  const std::string pattern = R"(\b(a+)+c|x)";
  struct Case {
    std::string line;
    bool fails;
  };
  for (const Case& c : {Case{as + " x", false}, Case{"\u00E9 " + as + " x", true}}) {
    SCOPED_TRACE(c.line);
    const Rows parent = {row(0, "before"), row(4, c.line), row(9, "after x")};
    TempDir dir;
    auto buf = open_log(dir.write("g.log", "before\n" + c.line + "\nafter x\n"));
    RunStats stats;
    Capture p;
    const LogLinesSearch lines_single{{pattern}, false, {}, {}, nullptr, false, "n"};
    // "zzz" matches no line, so the search has to go on to the costly second pattern, and the
    // failure must get through the several-pattern path too.
    const LogLinesSearch lines_multi{{"zzz", pattern}, true, {}, {}, nullptr, false, "n"};
    // The same three lines go through six entry points, over rows and over the log, and each must
    // give the same kind of answer.
    const std::vector<std::pair<std::string, SearchAnswer>> answers = {
        {"rows", search_results(pattern, parent, {stats, not_cancelled, p.fn(), 0})},
        {"rows multi", search_results_multi({"zzz", pattern}, parent, {stats, not_cancelled, p.fn(), 0})},
        {"log lines", search_log_lines(buf, lines_single, {stats, not_cancelled, p.fn(), 0})},
        {"log lines multi", search_log_lines(buf, lines_multi, {stats, not_cancelled, p.fn(), 0})},
        {"buffered root", search_file_buffered(pattern, buf, {stats, not_cancelled, p.fn(), 0})},
        {"root", search_root_file(pattern, SearchType::pcre2, buf, {stats, not_cancelled, p.fn(), 0})},
    };
    for (const auto& [what, answer] : answers) {
      if (c.fails) {
        ASSERT_FALSE(answer) << what;
        EXPECT_TRUE(answer.error().starts_with("Search error: ")) << what << ": " << answer.error();
      } else {
        ASSERT_TRUE(answer) << what << ": " << answer.error();
        // The costly line and "after x" both hold an "x"; "before" does not. A fallback that lost
        // the costly line would give one row.
        EXPECT_EQ(answer->rows.size(), 2u) << what;
      }
    }
  }
}

// A large parent is matched on several threads, and what the search answers
// is what one thread answers: the rows, the progress lines, the engine calls
// counted, the cap and where it stopped, a cancel that comes with a
// progress line, compile warnings, and an engine that gives up part way.
// The parent's stored rows, read in place, answer what its list answers.
TEST(RowSearch, ALargeParentOnThreadsAnswersWhatOneThreadAnswers) {
  const std::size_t rows = 150'000;
  Rows parent;
  // Every seventh row is an "id=" row, and line numbers are twice the index, so a block that
  // reports positions in place of line numbers shows up.
  for (std::size_t i = 0; i < rows; ++i)
    parent.push_back(row(i * 2, i % 7 == 0 ? "id=" + std::to_string(i) + " x" : "other " + std::to_string(i)));
  Rows failing = parent;
  // The costly row sits at index 100,000, behind thousands of rows that match "x" easily. Those
  // earlier matches must not come back as a partial answer.
  failing[100'000].displayText = "\u00E9 " + std::string(40, 'a') + " x";
  const auto stored_parent = regex_analysis::model::NodeRows::of(parent);
  const auto stored_failing = regex_analysis::model::NodeRows::of(failing);
  struct Case {
    const char* name;
    std::vector<std::string> patterns;
    const Rows* parent;
    std::uint64_t cap = 0;
    std::string cancel_on;  // the progress line that sets the cancel flag
  };
  // The 12,000th match lies at index 11,999 * 7 = 83,993. There are (150,000 + 6) / 7 = 21,429
  // matches in total, the last at index 149,996, so the third case reaches its cap exactly on the
  // final match.
  const std::vector<Case> cases = {
      {"one pattern", {"id=(\\d+) (?<t>x)"}, &parent},
      {"a cap reached in the second block", {"id=(\\d+)"}, &parent, 12'000},
      {"a cap on the last match", {"id=(\\d+)"}, &parent, (rows + 6) / 7},
      {"a cancel with a progress line", {"id=(\\d+)"}, &parent, 0, "Searching parent results... 70000/150000"},
      {"a cancel with the first progress line", {"id=(\\d+)"}, &parent, 0, "Searching parent results... 0/150000"},
      {"several patterns, one that does not compile", {"zzz(", "id=(\\d+)", "other (\\d+)"}, &parent},
      {"several patterns with a cap", {"nothing", "other (\\d+)"}, &parent, 50'000},
      {"an engine that gives up part way", {R"(\b(a+)+c|x)"}, &failing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct Run {
      std::optional<SearchOutcome> outcome;
      std::string error;
      std::vector<std::string> lines;
      RunStats stats;
    };
    auto run = [&](std::size_t threads, bool stored = false) {
      // The thread cap is shared state outside this test, so it is set before the search and
      // cleared after it. Nothing between the two may return early, or later searches would
      // inherit the cap.
      file_model::split_parts::set_thread_cap(threads);
      const auto& store = c.parent == &failing ? stored_failing : stored_parent;
      Run r;
      CancelFlag cancel{false};
      // The cancel is raised from inside the progress callback, which ties it to a fixed row
      // instead of to timing. That makes the stopping point comparable between runs.
      ProgressFn progress = [&](std::string line) {
        if (line == c.cancel_on) cancel = true;
        r.lines.push_back(std::move(line));
      };
      auto answer =
          stored ? (c.patterns.size() == 1
                        ? search_stored_results(c.patterns[0], store, {r.stats, cancel, progress, c.cap})
                        : search_stored_results_multi(c.patterns, store, {r.stats, cancel, progress, c.cap}))
                 : (c.patterns.size() == 1
                        ? search_results(c.patterns[0], *c.parent, {r.stats, cancel, progress, c.cap})
                        : search_results_multi(c.patterns, *c.parent, {r.stats, cancel, progress, c.cap}));
      file_model::split_parts::set_thread_cap(std::nullopt);
      if (answer) r.outcome = std::move(*answer);
      else r.error = answer.error();
      return r;
    };
    // One thread over the plain list is the reference; the other three runs change the thread
    // count, the source of the rows, or both.
    const Run one = run(1);
    for (const auto& [what, other] : {std::pair{"threads", run(8)}, std::pair{"stored rows", run(8, true)},
                                      std::pair{"stored rows, one thread", run(1, true)}}) {
      SCOPED_TRACE(what);
      // This must stop the test on a mismatch, because the code below reads both outcomes when the
      // first one exists.
      ASSERT_EQ(one.outcome.has_value(), other.outcome.has_value());
      EXPECT_EQ(one.error, other.error);
      if (one.outcome) {
        EXPECT_EQ(one.outcome->cancelled, other.outcome->cancelled);
        ASSERT_EQ(one.outcome->rows.size(), other.outcome->rows.size());
        // The assertion ends at the first differing row, so one shifted row does not print
        // thousands of failures.
        for (std::size_t i = 0; i < one.outcome->rows.size(); ++i)
          ASSERT_EQ(one.outcome->rows[i], other.outcome->rows[i]) << "row " << i;
      }
      EXPECT_EQ(one.lines, other.lines);
      EXPECT_EQ(one.stats.regexOps, other.stats.regexOps);
      EXPECT_EQ(one.stats.warnings, other.stats.warnings);
    }
    // Each case stops where it says, or finds rows.
    if (c.cap) { EXPECT_EQ(one.outcome->rows.size(), c.cap); }
    if (!c.cancel_on.empty()) { EXPECT_TRUE(one.outcome->cancelled); }
    // The cancelled cases must hold rows too. Even a cancel raised by the "0/150000" line takes
    // effect after some rows have been matched, not at once.
    if (c.parent == &failing) EXPECT_TRUE(one.error.starts_with("Search error: ")) << one.error;
    else EXPECT_FALSE(one.outcome->rows.empty());
  }
}

// A window token on which the engine gives up with no exact answer (a
// Unicode word boundary on a non-ASCII row, past PCRE2's budget) cannot
// place the window: over rows, over a store and over the log's lines the
// answer is the engine's error, never a window that starts or ends
// elsewhere. The same tokens on ASCII rows place it as before.
TEST(WindowFilter, ATokenTheEngineGivesUpOnIsAnError) {
  const std::string as(40, 'a');
  const std::string token = R"(\b(a+)+c|x)";
  struct Case {
    std::string line;
    bool fails;
  };
  for (const Case& c : {Case{as + " x", false}, Case{"\u00E9 " + as + " x", true}}) {
    SCOPED_TRACE(c.line);
    // The hard line is the start candidate for the start token and the end
    // candidate for the end token.
    const Rows rows = {row(0, "S before"), row(1, c.line), row(2, "S after x")};
    // The log repeats the three rows line for line, so list, store and log put the window to the
    // same test.
    const std::string text = "S before\n" + c.line + "\nS after x\n";
    TempDir dir;
    auto buf = open_log(dir.write("w.log", text));
    const auto store = regex_analysis::model::NodeRows::of(rows);
    for (const NodeWindow& window : {NodeWindow{token, "", {}, {}}, NodeWindow{"^S", token, {}, {}}}) {
      SCOPED_TRACE(window.startToken + " / " + window.endToken);
      RunStats stats;
      Capture p;
      // "S|x" matches each of the three lines, so the search pattern itself filters nothing out of
      // the window.
      const LogLinesSearch lines{{"S|x"}, false, {}, {}, &window, true, "n"};
      auto on_rows = apply_window_filter(rows, window, stats);
      auto in_store = read_range_and_window(store, {}, {}, &window, stats);
      auto on_log = search_log_lines(buf, lines, {stats, not_cancelled, p.fn(), 0});
      if (c.fails) {
        ASSERT_FALSE(on_rows.has_value());
        ASSERT_FALSE(in_store.has_value());
        ASSERT_FALSE(on_log.has_value());
        for (const std::string& e : {on_rows.error(), in_store.error(), on_log.error()}) {
          EXPECT_TRUE(e.starts_with("Search error: ")) << e;
          // The message has to name the cause, the word boundary, and not just report that the
          // search failed.
          EXPECT_NE(e.find("word boundaries"), std::string::npos) << e;
        }
      } else {
        ASSERT_TRUE(on_rows.has_value()) << on_rows.error();
        ASSERT_TRUE(in_store.has_value()) << in_store.error();
        ASSERT_TRUE(on_log.has_value()) << on_log.error();
        // As a start token it first matches the "x" of row 1 and keeps rows 1 and 2. As an end
        // token it closes at row 1 the window that "^S" opened at row 0.
        const auto want = window.endToken.empty() ? std::vector<std::uint64_t>{1, 2}
                                                  : std::vector<std::uint64_t>{0, 1};
        EXPECT_EQ(lines_of(*on_rows), want);
        EXPECT_EQ(lines_of(*in_store), want);
      }
    }
  }
}
