// Line range, context expansion, longest capture values and extra templates
// over small row lists.
#include <gtest/gtest.h>

#include "regex_analysis/engine/capture_max_text.hpp"
#include "regex_analysis/engine/extra_templates.hpp"
#include "regex_analysis/engine/row_filters.hpp"
#include "log_fixture.hpp"
#include "regex_analysis/model/node_rows.hpp"
#include "row_helpers.hpp"

using namespace regex_analysis::engine;
using namespace engine_test;

namespace {
// Builds one row per number in the order given, without sorting, with text "L" plus the number, so
// an expected text such as "L10" shows which source line it came from.
Rows numbered(std::initializer_list<std::uint64_t> lines) {
  Rows rows;
  for (auto l : lines) rows.push_back(row(l, "L" + std::to_string(l)));
  return rows;
}
}  // namespace

TEST(RangeFilter, BoundsAreInclusiveAndOpenWhenAbsent) {
  using O = std::optional<std::uint64_t>;
  struct Case {
    O start, end;
    std::vector<std::uint64_t> want;
  };
  // The last entry has its start above its end: the bounds are not swapped, so nothing passes.
  const std::vector<Case> cases = {
      {O{}, O{}, {5, 9, 10, 15, 20, 21}},
      {O{10}, O{}, {10, 15, 20, 21}},
      {O{}, O{10}, {5, 9, 10}},
      {O{10}, O{20}, {10, 15, 20}},
      {O{20}, O{10}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lines_of(apply_range_filter(numbered({5, 9, 10, 15, 20, 21}), c.start, c.end)), c.want);
}

TEST(ContextExpansion, SeparateAndJoinedRows) {
  Rows source = numbered({10, 11, 12, 13});
  // Two neighbouring hits make their context windows overlap. One carries numbered captures and
  // the other also a scoped one, to show which rows keep them.
  Rows results = {row(11, "L11", {"", "c11"}), row(12, "L12", {"", "c12"}, {{"k", "v"}})};

  auto separate = apply_context_expansion(results, source, {1, 1, false, "|"});
  EXPECT_EQ(lines_of(separate), (std::vector<std::uint64_t>{10, 11, 12, 11, 12, 13}));
  EXPECT_TRUE(separate[0].captures.empty());
  EXPECT_EQ(separate[0].originalText, "L10");
  EXPECT_EQ(separate[1].captures, (std::vector<std::string>{"", "c11"}));
  EXPECT_TRUE(separate[2].captures.empty());  // the context copy of 12

  // Joining gives one row per hit, which keeps the hit's line number and captures, while both its
  // display text and its original text become the joined text.
  auto joined = apply_context_expansion(results, source, {1, 1, true, " | "});
  EXPECT_EQ(texts_of(joined), (std::vector<std::string>{"L10 | L11 | L12", "L11 | L12 | L13"}));
  EXPECT_EQ(lines_of(joined), (std::vector<std::uint64_t>{11, 12}));
  EXPECT_EQ(joined[1].scopedCaptures, (std::map<std::string, std::string>{{"k", "v"}}));
  EXPECT_EQ(joined[1].originalText, "L11 | L12 | L13");

  // The row's colours move with its text into the joined one.
  Rows coloured = {row(11, "L11")};
  // The range 1 to 3 lies within "L11". In the joined row "L10--" comes first, five bytes long, so
  // the range must move to 6 to 8. The capture style is keyed by group and has no offset to shift.
  coloured[0].decorations.push_back({1, 3});
  coloured[0].captureStyles["1"].fgColor = "#00ff00";
  auto moved = apply_context_expansion(coloured, source, {1, 1, true, "--"});
  ASSERT_EQ(moved.size(), 1u);
  ASSERT_EQ(moved[0].decorations.size(), 1u);
  EXPECT_EQ(moved[0].decorations[0].start, 6u);
  EXPECT_EQ(moved[0].decorations[0].end, 8u);
  EXPECT_EQ(moved[0].captureStyles, coloured[0].captureStyles);

  // An empty separator joins with a single space, not with nothing.
  auto spaced = apply_context_expansion(results, source, {1, 0, true, ""});
  EXPECT_EQ(texts_of(spaced), (std::vector<std::string>{"L10 L11", "L11 L12"}));
}

TEST(ContextExpansion, RowsOutsideTheSourceAndEmptySource) {
  ResultLine decorated = row(50, "own");
  decorated.decorations.push_back({0, 1});
  Rows source = numbered({10, 11});
  auto alone = apply_context_expansion({decorated}, source, {1, 1, false, ""});
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0], decorated);
  auto joined = apply_context_expansion({decorated}, source, {1, 1, true, ""});
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].displayText, "own");
  EXPECT_EQ(joined[0].originalText, "own");
  EXPECT_EQ(joined[0].decorations, decorated.decorations);
  EXPECT_EQ(apply_context_expansion({decorated}, {}, {1, 1, true, ""}), Rows{decorated});
}

TEST(ContextExpansion, DuplicateLineNumbersAnchorOnTheLastCopy) {
  // Neighbours follow line number, not list position: in line order the source reads four, first5,
  // second5, six. The hit takes the place of second5, so the line before it is first5. Going by
  // list position would give "four" instead.
  Rows source = {row(5, "first5"), row(4, "four"), row(5, "second5"), row(6, "six")};
  auto out = apply_context_expansion({row(5, "hit")}, source, {1, 1, true, ","});
  EXPECT_EQ(texts_of(out), (std::vector<std::string>{"first5,hit,six"}));
}

// Context lines taken from a node's store in place are those taken from its
// rows as a list: sources in line order or not, with copies of a line, rows
// outside the source, windows wider than the source.
TEST(ContextExpansion, AStoreReadInPlaceGivesTheRowsOfItsList) {
  // These lists cover the cases where finding a line's position could differ between a store and a
  // list: sorted, unsorted with copies, sorted with copies, and no rows at all.
  const std::vector<std::pair<const char*, Rows>> sources = {
      {"in order", numbered({10, 11, 12, 13, 20})},
      {"out of order with copies", {row(5, "first5"), row(4, "four"), row(5, "second5"), row(6, "six"), row(2, "two")}},
      {"copies in order", {row(1, "a"), row(2, "b1", {"", "g"}), row(2, "b2"), row(3, "c", {}, {{"k", "v"}})}},
      {"empty", {}},
  };
  const std::vector<ContextSettings> settings = {
      {1, 1, false, ""}, {1, 1, true, " | "}, {0, 2, false, ""}, {3, 0, true, ""}, {100, 100, true, ","}};
  Rows results = {row(2, "hit2", {"", "h"}), row(5, "hit5"), row(5, "hit5 copy"), row(11, "hit11"), row(50, "far")};
  results[3].decorations.push_back({0, 3});
  for (const auto& [name, source] : sources) {
    const auto store = regex_analysis::model::NodeRows::of(source);
    for (const auto& c : settings) {
      // The list version serves as the reference here; its own results are pinned by the tests
      // above.
      const Rows want = apply_context_expansion(results, source, c);
      EXPECT_EQ(ContextExpansion(store, c).expand(results), want)
          << name << ", " << c.lines_before << "/" << c.lines_after << (c.concatenate ? " joined" : "");
    }
  }
}

// A store whose rows refer to their log lines gives those lines' texts by the
// one text rule (CRLF dropped, invalid bytes repaired) as context.
TEST(ContextExpansion, AStoreOfLogLinesGivesTheirTexts) {
  TempDir dir;
  // The offsets passed to `append_line` below are counted by hand from these bytes, so a change
  // here must be carried over there.
  const std::string bytes = "one\r\nbad \xff byte\nthree\nfour";
  const auto path = dir.write("context.log", bytes);
  auto log = regex_analysis::model::LogText::open(path);
  ASSERT_TRUE(log) << log.error();
  regex_analysis::model::NodeRows store(*log);
  store.append_line(0, 0, 4, {});
  store.append_line(1, 5, 10, {});
  store.append_line(2, 16, 5, {});
  store.append_line(3, 22, 4, {});
  auto joined = ContextExpansion(store, {1, 1, true, "|"}).expand({row(1, "hit"), row(3, "end")});
  EXPECT_EQ(texts_of(joined), (std::vector<std::string>{"one|hit|three", "three|end"}));
  // The single byte 0xFF comes back as the three bytes of U+FFFD, so a context text can be longer
  // than the length stored for its line.
  auto separate = ContextExpansion(store, {2, 0, false, ""}).expand({row(2, "hit")});
  EXPECT_EQ(texts_of(separate), (std::vector<std::string>{"one", "bad \xEF\xBF\xBD byte", "hit"}));
  EXPECT_EQ(lines_of(separate), (std::vector<std::uint64_t>{0, 1, 2}));
}

TEST(CaptureMaxText, KeysAndLongestValues) {
  Rows numbered_rows = {row(0, "short", {"", "aa", "b"}), row(1, "the longest", {"", "a", "bbb"}),
                        row(2, "mid", {"", "", "cc"})};
  // Key "0" holds the longest row text and the other keys are group numbers. Each maximum is taken
  // on its own, so the values may come from different rows: "aa" is from the first and "bbb" from
  // the second.
  EXPECT_EQ(compute_capture_max_text(numbered_rows),
            (std::map<std::string, std::string>{{"0", "the longest"}, {"1", "aa"}, {"2", "bbb"}}));

  // Characters, not bytes: two one-byte characters beat one two-byte one.
  Rows scoped = {row(0, "x", {}, {{"host", "\xc3\xa9"}, {"e", ""}}), row(1, "y", {}, {{"host", "ab"}, {"e", ""}}),
                 row(2, "z", {}, {{"host", "cd"}})};
  // "ab" and "cd" are equally long and the earlier one stays. A key whose values are all empty,
  // such as "e", gets no entry, and rows with only scoped captures get no "0" entry.
  EXPECT_EQ(compute_capture_max_text(scoped), (std::map<std::string, std::string>{{"host", "ab"}}));
  EXPECT_TRUE(compute_capture_max_text({row(0, "plain")}).empty());
}

TEST(ExtraTemplates, TableOfTemplates) {
  // `rows` already hold the text made by the primary template, so `want` lists that text, where it
  // is kept, followed by what the extras add.
  struct Case {
    const char* name;
    std::string primary;
    std::vector<std::string> extras;
    Rows rows;
    std::vector<std::string> want;
  };
  // A scope letter picks one template: b takes the first extra and c the second, or the last one
  // if there are fewer. Such a row gives only that template's result, without its own text. Rows
  // without a scope keep their text and then get a row from each extra. A result of only spaces is
  // dropped, but `$$empty$$` forces an empty row whatever stands around it.
  const std::vector<Case> cases = {
      {"own text then extra, empty capture still gives the line", "", {"B: $a.1"},
       {row(0, "one", {"", "x"}), row(1, "two", {"", ""})}, {"one", "B: x", "two", "B: "}},
      {"forced blank anywhere", "", {"pre $$empty$$ $1"}, {row(0, "one", {"", "x"})}, {"one", ""}},
      {"blank result gives nothing", "", {"  $2  "}, {row(0, "one", {"", "x", ""})}, {"one"}},
      {"ten is not one and zero", "", {"[$10]"},
       {row(0, "r", {"", "one", "2", "3", "4", "5", "6", "7", "8", "9", "ten"})}, {"r", "[ten]"}},
      {"value holding a reference is not expanded again", "", {"$1|$2"}, {row(0, "r", {"", "$2", "two"})},
       {"r", "$2|two"}},
      {"scope b takes the second template", "P:$a.0", {"B:$b.1", "C:$c.1"},
       {row(0, "r", {}, {{"b.0", "m"}, {"b.1", "v"}})}, {"B:v"}},
      {"scope c with two templates takes the last", "P", {"X:$c.1"}, {row(0, "r", {}, {{"c.1", "w"}})}, {"X:w"}},
      {"named group of a single pattern uses every template", "", {"host=$host"},
       {row(0, "r", {"", "db"}, {{"host", "db"}})}, {"r", "host=db"}},
      {"zero names the row text", "", {"<$0>"}, {row(0, "text", {""})}, {"text", "<text>"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(texts_of(apply_extra_templates(c.rows, c.primary, c.extras)), c.want) << c.name;
  // With no extras the rows come back as they were, even if they have scoped captures and a
  // primary template is given.
  Rows untouched = {row(0, "r", {}, {{"b.1", "v"}})};
  EXPECT_EQ(apply_extra_templates(untouched, "x", {}), untouched);
}
