// The compact row store of a node: rows of every shape read back exactly,
// rows that refer to their log line read the line's text by the one text
// rule, and nodes share their rows until one of them is edited.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <vector>

#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/model/regex_node.hpp"

namespace m = regex_analysis::model;

namespace {

m::ResultLine row(std::uint64_t n, std::string text, std::vector<std::string> captures = {""}) {
  m::ResultLine r;
  r.lineNumber = n;
  r.originalText = text;
  r.displayText = std::move(text);
  r.captures = std::move(captures);
  return r;
}

std::vector<m::ResultLine> shapes() {
  std::vector<m::ResultLine> rows;
  rows.push_back(row(1, "plain line"));
  rows.push_back(row(2, "user=bob id=42", {"", "bob", "42"}));
  rows.push_back(row(3, "a a a", {"", "a", "", "a"}));  // an empty group between two equal ones
  rows.push_back(row(4, ""));
  rows.push_back(row(5, "no groups at all", {}));
  auto transformed = row(6, "status=503 path=/x", {"", "503", "/x"});
  transformed.displayText = "[503] /x";  // a template's text
  transformed.captures[1] = "Service Unavailable";  // an action's value, in neither text
  rows.push_back(transformed);
  auto whole = row(7, "whole match kept", {"whole", "kept"});
  rows.push_back(whole);
  auto styled = row(8, "ERROR disk full", {"", "ERROR"});
  styled.decorations.push_back({0, 5, "#ff0000", std::nullopt, true, false, false});
  styled.captureStyles["1"] = {"#fff", "#000"};
  styled.scopedCaptures = {{"a.1", "ERROR"}, {"level", "ERROR"}};
  rows.push_back(styled);
  rows.push_back(row(8, "ERROR disk full", {"", "disk"}));  // a second copy of one line
  rows.push_back(row(9, "ünïcödé ✓ 𝄞", {"", "✓", "𝄞"}));
  auto empty_display = row(10, "dropped by a template");
  empty_display.displayText.clear();
  rows.push_back(empty_display);
  return rows;
}

TEST(NodeRows, EveryShapeOfRowReadsBackAsItWasStored) {
  const auto rows = shapes();
  const m::NodeRows store = m::NodeRows::of(rows);
  ASSERT_EQ(store.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(store[i], rows[i]) << "row " << i;
  EXPECT_EQ(store.to_vector(), rows);
  EXPECT_TRUE(store == rows);

  // A loop reader reuses one row: fields of a richer row must not linger.
  m::RowReader read(store);
  for (std::size_t i : {7u, 8u, 0u, 5u, 6u, 7u, 4u}) EXPECT_EQ(read(i), rows[i]) << "row " << i;
  std::size_t i = 0;
  for (const auto& r : store) EXPECT_EQ(r, rows[i++]);
  EXPECT_EQ(i, rows.size());

  auto changed = rows;
  changed[3].lineNumber = 99;
  EXPECT_FALSE(store == changed);
  EXPECT_FALSE(store == m::NodeRows::of(changed));
}

// Rows as a node's pass leaves them: the text a template made, no original
// text, groups that are no part of the display text, and scoped captures
// (aliases of the line and its groups, names, copies) whose values repeat
// each other, the texts or nothing at all. Key sets change from row to row,
// so a reader reusing one row must drop, add and refill its entries.
TEST(NodeRows, TransformedRowsReadBackTheirScopedCapturesAndGroups) {
  auto transformed = [](std::uint64_t n, std::string display, std::vector<std::string> captures,
                        std::map<std::string, std::string> scoped) {
    m::ResultLine r;
    r.lineNumber = n;
    r.displayText = std::move(display);
    r.captures = std::move(captures);
    r.scopedCaptures = std::move(scoped);
    return r;
  };
  const std::string line = "2026-01-01 INFO [main] GET /x status=503 took=17ms";
  std::vector<m::ResultLine> rows = {
      // Group 1 changed by an action and now only in the display text; the
      // aliases are the line and its groups.
      transformed(1, "HTTP-503 main INFO", {"", "HTTP-503", "main", "INFO"},
                  {{"a.0", line}, {"a.1", "503"}, {"a.2", "main"}, {"a.3", "INFO"}}),
      // The same keys: values in neither text, empty, repeated, multi-byte.
      transformed(2, "", {"", "", "x", "x"}, {{"a.0", "été ✓"}, {"a.1", ""}, {"a.2", "✓"}, {"a.3", "été ✓"}}),
      // Fewer keys, then more (a name, a copy, a split part), then none.
      transformed(3, "503", {"", "503"}, {{"a.0", line}, {"a.1", "503"}}),
      transformed(4, "main / main", {"", "main", "main"},
                  {{"1.1", "main"}, {"1.s1", "ma"}, {"a.0", "main main"}, {"a.1", "main"}, {"thread", "main"}}),
      transformed(5, "plain", {"", "plain"}, {}),
      // The whole match kept, and more values than a row remembers texts.
      transformed(6, "k0 k1 k2 k3 k4 k5 k6 k7 k8 k9", {"whole", "k1"},
                  {{"a.0", "v0"}, {"a.1", "v1"}, {"a.2", "v2"}, {"a.3", "v3"}, {"a.4", "v4"}, {"a.5", "v5"},
                   {"a.6", "v6"}, {"a.7", "v7"}, {"a.8", "v8"}, {"a.9", "v9v0"}, {"b", "v9"}, {"c", "k9"}}),
      transformed(7, "HTTP-500 db WARN", {"", "HTTP-500", "db", "WARN"},
                  {{"a.0", line}, {"a.1", "500"}, {"a.2", "db"}, {"a.3", "WARN"}}),
  };
  rows[3].captureStyles["1"] = {"#fff", std::nullopt};
  rows[3].decorations.push_back({0, 4, "#fff", std::nullopt, false, false, false});
  const auto store = m::NodeRows::of(rows);
  EXPECT_EQ(store.to_vector(), rows);
  m::RowReader read(store);
  for (std::size_t i : {0u, 1u, 0u, 2u, 3u, 4u, 3u, 5u, 6u, 1u, 5u, 0u})
    EXPECT_EQ(read(i), rows[i]) << "row " << i;
  // A copy of the store reads the same.
  const m::NodeRows copy = store;
  EXPECT_TRUE(copy == rows);
}

// Stores made apart (small arena blocks, their own keys) and spliced onto
// one another in order read back as one store of all their rows, wherever
// the rows were cut.
TEST(NodeRows, PartsSplicedInOrderReadBackAsOneStore) {
  std::vector<m::ResultLine> rows = shapes();
  for (int i = 0; i < 40; ++i) {
    m::ResultLine r;
    r.lineNumber = 100 + i;
    r.displayText = "moved " + std::to_string(i);
    r.captures = {"", "v" + std::to_string(i % 3), "x"};
    r.scopedCaptures = {{"a.0", "line " + std::to_string(i)}, {i % 2 ? "b" : "a.1", "k" + std::to_string(i)}};
    rows.push_back(std::move(r));
  }
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{11}, rows.size()}) {
    SCOPED_TRACE(cut);
    m::NodeRows store;
    for (std::size_t from = 0; from < rows.size();) {
      const std::size_t to = std::min(rows.size(), from + (cut ? cut : rows.size()));
      m::NodeRows part;
      part.set_block_bytes(16);
      for (std::size_t i = from; i < to; ++i) part.append(rows[i]);
      store.splice(std::move(part));
      from = to;
    }
    m::NodeRows empty;
    store.splice(std::move(empty));
    ASSERT_EQ(store.size(), rows.size());
    EXPECT_EQ(store.to_vector(), rows);
  }
}

// A part made in one large block gives back the room it did not fill once
// it is trimmed, and its rows read back the same, trimmed, spliced, copied,
// and after more rows come (into a block of their own); the side tables
// that got room for rows like the first hold rows unlike it too.
TEST(NodeRows, TrimmedPartsKeepTheirRows) {
  std::vector<m::ResultLine> rows;
  for (int i = 0; i < 50; ++i) {
    auto r = row(i, "line " + std::to_string(i) + " of the part", {"", std::to_string(i)});
    r.displayText = "shown " + std::to_string(i);
    if (i % 2 == 0) r.scopedCaptures = {{"a.0", r.originalText}, {"a.1", std::to_string(i)}};
    rows.push_back(std::move(r));
  }
  m::NodeRows part;
  part.set_block_bytes(1 << 20);
  part.reserve(rows.size() - 10);
  for (std::size_t i = 0; i + 10 < rows.size(); ++i) part.append(rows[i]);
  const std::size_t before = part.bytes_held();
  part.trim_text();
  EXPECT_LT(part.bytes_held() + (1 << 19), before);
  for (std::size_t i = rows.size() - 10; i < rows.size(); ++i) part.append(rows[i]);
  part.trim_text();
  EXPECT_EQ(part.to_vector(), rows);
  const m::NodeRows copy = part;
  EXPECT_EQ(copy.to_vector(), rows);
  m::NodeRows store;
  store.splice(std::move(part));
  store.splice(m::NodeRows::of(rows));
  std::vector<m::ResultLine> twice = rows;
  twice.insert(twice.end(), rows.begin(), rows.end());
  EXPECT_EQ(store.to_vector(), twice);
}

TEST(NodeRows, ArenaTextsSpanManyBlocks) {
  // More text than one arena block, with a row longer than a block.
  std::vector<m::ResultLine> rows;
  for (int i = 0; i < 3000; ++i) rows.push_back(row(i, std::string(700, static_cast<char>('a' + i % 26)) + std::to_string(i)));
  rows.insert(rows.begin() + 1500, row(5000, std::string((1 << 20) + 17, 'z'), {"", "zz"}));
  const auto store = m::NodeRows::of(rows);
  EXPECT_EQ(store.to_vector(), rows);
}

class TempLog {
 public:
  explicit TempLog(const std::string& bytes) {
    path_ = std::filesystem::temp_directory_path() / ("node_rows_test_" + std::to_string(::getpid()) + "_" +
                                                      std::to_string(counter_++) + ".log");
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~TempLog() { std::filesystem::remove(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

// (offset, length without the "\n") of each line of `bytes`.
std::vector<std::pair<std::uint64_t, std::uint32_t>> lines_of(const std::string& bytes) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t nl = bytes.find('\n', at);
    const std::size_t end = nl == std::string::npos ? bytes.size() : nl;
    out.emplace_back(at, static_cast<std::uint32_t>(end - at));
    at = end + 1;
  }
  return out;
}

// A temporary log opened for reading, with where its lines lie; a log that
// cannot be opened fails the test that asks for it.
struct OpenLog {
  explicit OpenLog(const std::string& bytes)
      : file(bytes), handle(m::LogText::open(file.path()).value()), at(lines_of(bytes)) {}
  TempLog file;
  std::shared_ptr<const m::LogText> handle;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> at;
};

TEST(NodeRows, LineRowsReadTheirTextFromTheLog) {
  struct Case {
    std::string line;      // as the file holds it
    std::string text;      // the row's text
    std::vector<m::GroupSpan> groups;
    std::vector<std::string> captures;
  };
  const std::vector<Case> cases = {
      {"user=bob id=42", "user=bob id=42", {{5, 3}, {12, 2}}, {"", "bob", "42"}},
      {"crlf line\r", "crlf line", {{0, 4}}, {"", "crlf"}},
      {"", "", {}, {""}},
      {"bad \xff byte ok", "bad \xEF\xBF\xBD byte ok", {{8, 4}}, {"", "byte"}},  // spans of the repaired text
      {"unmatched group", "unmatched group", {{0, 0}, {10, 5}}, {"", "", "group"}},
      {"last line, no line break", "last line, no line break", {}, {""}},
  };
  std::string bytes;
  for (std::size_t i = 0; i < cases.size(); ++i) bytes += cases[i].line + (i + 1 < cases.size() ? "\n" : "");
  TempLog log(bytes);
  auto handle = m::LogText::open(log.path());
  ASSERT_TRUE(handle) << handle.error();
  m::NodeRows store(*handle);
  const auto at = lines_of(bytes);
  ASSERT_EQ(at.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) store.append_line(i + 1, at[i].first, at[i].second, cases[i].groups);
  store.append(row(99, "a transformed row beside them", {"", "row"}));

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const m::ResultLine r = store[i];
    EXPECT_EQ(r.lineNumber, i + 1);
    EXPECT_EQ(r.displayText, cases[i].text) << i;
    EXPECT_EQ(r.originalText, cases[i].text) << i;
    EXPECT_EQ(r.captures, cases[i].captures) << i;
    EXPECT_TRUE(r.decorations.empty() && r.scopedCaptures.empty() && r.captureStyles.empty());
  }
  EXPECT_EQ(store[cases.size()], row(99, "a transformed row beside them", {"", "row"}));
}

// Every group of every row read alone, or with others of its row, is what
// the whole row read back holds: the display text for group 0, empty past
// the row's groups, and nothing for a row with scoped captures.
void expect_group_texts_of_whole_rows(const m::NodeRows& store) {
  m::LogCursor cursor;
  std::string scratch;
  for (std::size_t i = 0; i < store.size(); ++i) {
    const m::ResultLine r = store[i];
    for (std::size_t g = 0; g < 5; ++g) {
      const auto got = store.group_text(i, g, cursor, scratch);
      if (!r.scopedCaptures.empty()) {
        EXPECT_FALSE(got.has_value()) << i;
        continue;
      }
      const std::string want = g == 0 ? r.displayText : g < r.captures.size() ? r.captures[g] : "";
      ASSERT_TRUE(got.has_value()) << i;
      EXPECT_EQ(*got, want) << i << " group " << g;
    }
  }
  // Several groups of a row read together: each what it holds alone, all
  // still valid once the last is read, and each within the one text named
  // when there is one.
  const std::vector<std::vector<std::uint64_t>> lists = {{0, 1, 2}, {2, 1, 0}, {1, 1}, {3, 0, 4}, {2}, {0}, {}};
  for (std::size_t i = 0; i < store.size(); ++i) {
    const m::ResultLine r = store[i];
    for (const auto& groups : lists) {
      std::vector<std::string_view> cells(groups.size(), "untouched");
      std::string_view whole = "untouched";
      const bool read = store.group_texts(i, groups, cells, cursor, scratch, &whole);
      if (!r.scopedCaptures.empty()) {
        EXPECT_FALSE(read) << i;
        EXPECT_EQ(whole, "untouched");
        continue;
      }
      ASSERT_TRUE(read) << i;
      for (std::size_t k = 0; k < groups.size(); ++k) {
        const std::uint64_t g = groups[k];
        const std::string want = g == 0 ? r.displayText : g < r.captures.size() ? r.captures[g] : "";
        EXPECT_EQ(cells[k], want) << i << " group " << g;
        if (!whole.empty() && !cells[k].empty()) {
          EXPECT_GE(cells[k].data(), whole.data()) << i << " group " << g;
          EXPECT_LE(cells[k].data() + cells[k].size(), whole.data() + whole.size()) << i << " group " << g;
        }
      }
    }
  }
  // A row whose groups are no part of its texts names no one text.
  std::string_view whole = "untouched";
  std::vector<std::string_view> cells(2);
  const std::vector<std::uint64_t> both = {0, 1};
  for (std::size_t i = 0; i < store.size(); ++i)
    if (store[i].captures.size() > 1 && store[i].captures[1] == "Service Unavailable") {
      ASSERT_TRUE(store.group_texts(i, both, cells, cursor, scratch, &whole));
      EXPECT_EQ(cells[1], "Service Unavailable");
      EXPECT_TRUE(whole.empty());
    }
}

TEST(NodeRows, GroupTextsReadAloneMatchTheWholeRows) {
  expect_group_texts_of_whole_rows(m::NodeRows::of(shapes()));
  const std::vector<std::pair<std::string, std::vector<m::GroupSpan>>> lines = {
      {"user=bob id=42", {{5, 3}, {12, 2}}}, {"crlf line\r", {{0, 4}}}, {"", {}},
      {"bad \xff byte ok", {{8, 4}}},        {"unmatched group", {{0, 0}, {10, 5}, {40, 3}}},
      {"last", {{1, 2}}}};
  std::string bytes;
  for (const auto& [line, groups] : lines) bytes += line + "\n";
  TempLog log(bytes);
  auto handle = m::LogText::open(log.path());
  ASSERT_TRUE(handle) << handle.error();
  m::NodeRows store(*handle);
  const auto at = lines_of(bytes);
  for (std::size_t i = 0; i < lines.size(); ++i) store.append_line(i + 1, at[i].first, at[i].second, lines[i].second);
  for (const auto& r : shapes()) store.append(r);
  // Groups of a row kept without its original text are slices of its
  // display text.
  auto no_original = row(11, "level=warn", {"", "warn"});
  no_original.originalText.clear();
  store.append(no_original);
  // A large part taken whole, and line rows after it.
  m::NodeRows part = m::NodeRows::of(shapes());
  for (int k = 0; k < 400; ++k)
    for (const auto& r : shapes()) part.append(r);
  store.splice(std::move(part));
  for (std::size_t i = 0; i < lines.size(); ++i) store.append_line(i + 1, at[i].first, at[i].second, lines[i].second);
  expect_group_texts_of_whole_rows(store);
}

// Large parts are taken whole and read where they lie, small ones copied;
// rows appended after a part taken whole, line rows spliced after it, and a
// store with parts of its own spliced into another all read back in order,
// through every reader, in copies, and after the store is cleared and used
// again.
TEST(NodeRows, PartsTakenWholeReadBackAsOneStore) {
  const std::string bytes = "first log line\ncrlf line\r\nbad \xff byte\n";
  TempLog log(bytes);
  auto handle = m::LogText::open(log.path());
  ASSERT_TRUE(handle) << handle.error();
  const auto at = lines_of(bytes);
  const std::vector<m::GroupSpan> crlf_groups = {{0, 4}};

  std::vector<m::ResultLine> pool = shapes();
  for (int i = 0; i < 800; ++i) {
    m::ResultLine r;
    r.lineNumber = 1000 + i;
    r.displayText = "made " + std::to_string(i);
    r.captures = {"", "v" + std::to_string(i % 7)};
    r.scopedCaptures = {{"a.0", "line " + std::to_string(i)}, {i % 3 ? "a.1" : "name", "k" + std::to_string(i)}};
    pool.push_back(std::move(r));
  }
  // What goes in, in order: parts of these sizes (0: a line row appended,
  // -1: a row appended), each taking the next rows of the pool.
  const std::vector<int> steps = {0, 70, 3, -1, 64, 0, 1, 200, -1, -1, 63, 65, 5};
  m::NodeRows store(*handle);
  std::vector<m::ResultLine> want;
  std::size_t next = 0, line = 0;
  auto part_of = [&](std::size_t n) {
    m::NodeRows part;
    part.set_block_bytes(64);
    for (std::size_t i = 0; i < n; ++i, ++next) {
      part.append(pool[next]);
      want.push_back(pool[next]);
    }
    return part;
  };
  for (int step : steps) {
    if (step == 0) {
      const std::size_t l = line++ % at.size();
      store.append_line(l, at[l].first, at[l].second, l == 1 ? crlf_groups : std::vector<m::GroupSpan>{});
      want.push_back(store[store.size() - 1]);
      const std::vector<std::string> texts = {"first log line", "crlf line", "bad \xEF\xBF\xBD byte"};
      EXPECT_EQ(want.back().displayText, texts[l]);
    } else if (step < 0) {
      store.append(pool[next]);
      want.push_back(pool[next++]);
    } else {
      store.splice(part_of(static_cast<std::size_t>(step)));
    }
  }
  // A store with whole parts of its own, spliced whole into this one.
  m::NodeRows nested;
  nested.splice(part_of(80));
  nested.splice(part_of(2));
  nested.splice(part_of(90));
  store.splice(std::move(nested));
  EXPECT_EQ(nested.size(), 0u);
  store.append(pool[next]);
  want.push_back(pool[next++]);

  auto check = [&](const m::NodeRows& rows, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(rows.size(), want.size());
    EXPECT_EQ(rows.to_vector(), want);
    m::RowReader read(rows);
    m::RowTextReader text(rows);
    for (std::size_t i = rows.size(); i-- > 0;) {
      ASSERT_EQ(read(i), want[i]) << "row " << i;
      EXPECT_EQ(rows.line_number(i), want[i].lineNumber) << "row " << i;
      EXPECT_EQ(text(i).displayText, want[i].displayText) << "row " << i;
    }
    std::size_t i = 0;
    for (const auto& r : rows) EXPECT_EQ(r, want[i++]);
    EXPECT_GT(rows.bytes_held(), 0u);
  };
  check(store, "spliced");
  const m::NodeRows copy = store;
  check(copy, "a copy");
  m::NodeRows moved = std::move(store);
  check(moved, "moved");

  moved.clear();
  EXPECT_TRUE(moved.empty());
  want.clear();
  next = 0;
  moved.splice(part_of(100));
  moved.append(pool[next]);
  want.push_back(pool[next++]);
  check(moved, "cleared and used again");
}

// The text-only read gives each row's line number and display text, for
// rows in the arena, with a side table, and referring to log lines (CRLF,
// a repaired byte), read in any order through one reader.
TEST(NodeRows, TextReadsGiveTheLineNumberAndDisplayTextOfEveryShape) {
  const std::string bytes = "crlf line\r\nbad \xff byte\nplain\n";
  TempLog log(bytes);
  auto handle = m::LogText::open(log.path());
  ASSERT_TRUE(handle) << handle.error();
  m::NodeRows store(*handle);
  const auto at = lines_of(bytes);
  for (std::size_t i = 0; i < at.size(); ++i) store.append_line(i, at[i].first, at[i].second, {});
  for (const auto& r : shapes()) store.append(r);
  m::RowTextReader text(store);
  std::vector<std::size_t> order;
  for (std::size_t i = store.size(); i-- > 0;) order.push_back(i);
  for (std::size_t i = 0; i < store.size(); ++i) order.push_back(i);
  for (std::size_t i : order) {
    const m::ResultLine whole = store[i];
    const auto t = text(i);
    EXPECT_EQ(t.lineNumber, whole.lineNumber) << "row " << i;
    EXPECT_EQ(t.displayText, whole.displayText) << "row " << i;
  }
  EXPECT_EQ(text(1).displayText, "bad \xEF\xBF\xBD byte");
  EXPECT_EQ(text(0).displayText, "crlf line");
}

TEST(NodeRows, RowsOfALogSearchReferToTheirLineWhereTheyCan) {
  const OpenLog opened("alpha one\nbeta two\ngamma three\n");
  const TempLog& log = opened.file;
  const auto& handle = opened.handle;
  const auto& at = opened.at;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs(at.begin(), at.end());
  const auto index = file_model::line_index::LineIndex::from_packed(pairs, 11);

  auto kept = row(1, "beta two", {"", "two"});
  kept.originalText.clear();  // a row the node did not change has no other original
  auto rewritten = row(2, "gamma three", {"", "three"});
  rewritten.displayText = "3: three";  // a template's text over the line
  auto cancelled = row(0, "alpha one", {"", "alpha"});  // the pass kept the original beside it
  auto other = row(0, "not the line at all", {"", "line"});
  auto past_end = row(7, "beta two");
  auto styled = row(1, "beta two", {"", "beta"});
  styled.originalText.clear();
  styled.scopedCaptures = {{"a.1", "beta"}};
  const std::vector<m::ResultLine> rows = {kept, rewritten, cancelled, other, past_end, styled};

  m::NodeRows store(handle);
  for (const auto& r : rows) store.append_from_log(r, index);
  EXPECT_EQ(store.to_vector(), rows);

  // The texts that refer to lines are read from the log, the others are held:
  // with the log overwritten in place, only the referring rows change.
  std::ofstream(log.path(), std::ios::binary | std::ios::in | std::ios::out) << "ALPHA ONE\nBETA TWO\nGAMMA THREE\n";
  EXPECT_EQ(store[0].displayText, "BETA TWO");
  EXPECT_EQ(store[0].captures[1], "TWO");
  EXPECT_EQ(store[1].displayText, "3: three");
  EXPECT_EQ(store[2].originalText, "ALPHA ONE");
  EXPECT_EQ(store[3], other);
  EXPECT_EQ(store[4], past_end);
  EXPECT_EQ(store[5].scopedCaptures, styled.scopedCaptures);
  EXPECT_EQ(store[5].displayText, "BETA TWO");
}

// The scoped alias a row's caller vouches holds its line's text refers to
// the line where the value has the line's length and is held otherwise (a
// repaired byte that made the text longer, a "\r" that the text lost);
// parts made with the log and spliced whole or copied read the same, and a
// store without a log holds every value.
TEST(NodeRows, TheScopedAliasOfARowsLineRefersToTheLine) {
  const OpenLog opened("alpha one\nbeta \xff two\ncrlf three\r\n");
  const TempLog& log = opened.file;
  const auto& handle = opened.handle;
  const auto& at = opened.at;
  const std::vector<std::string> texts = {"alpha one", "beta \xEF\xBF\xBD two", "crlf three"};
  const std::string key = "a.0";
  auto made = [&](std::size_t i) {
    m::ResultLine r;
    r.lineNumber = i;
    r.displayText = "#" + std::to_string(i);
    r.captures = {"", r.displayText};
    r.scopedCaptures = {{"a.0", texts[i]}, {"a.1", "#"}, {"b", texts[i]}};
    return r;
  };
  auto alias = [&](std::size_t i) { return m::NodeRows::LineAlias{&key, at[i].first, at[i].second}; };
  std::vector<m::ResultLine> want;
  m::NodeRows store(handle);
  for (std::size_t i = 0; i < 3; ++i) {
    want.push_back(made(i));
    store.append(want.back(), alias(i));
  }
  for (std::size_t n : {2u, 70u}) {  // copied, taken whole
    m::NodeRows part(handle);
    for (std::size_t k = 0; k < n; ++k) {
      want.push_back(made(k % 3));
      part.append(want.back(), alias(k % 3));
    }
    store.splice(std::move(part));
  }
  m::NodeRows without_log;
  for (std::size_t i = 0; i < 3; ++i) without_log.append(made(i), alias(i));
  EXPECT_EQ(store.to_vector(), want);
  EXPECT_EQ(without_log.to_vector(), std::vector<m::ResultLine>(want.begin(), want.begin() + 3));

  // Overwritten in place, the log changes the aliases that refer to it alone.
  std::ofstream(log.path(), std::ios::binary | std::ios::in | std::ios::out) << "ALPHA ONE\nBETA \xff TWO\n";
  m::RowReader read(store);
  for (std::size_t i = 0; i < store.size(); ++i) {
    const auto& r = read(i);
    const std::size_t line = want[i].lineNumber;
    const std::string upper = line == 0 ? "ALPHA ONE" : texts[line];
    EXPECT_EQ(r.scopedCaptures.at("a.0"), upper) << "row " << i;
    EXPECT_EQ(r.scopedCaptures.at("b"), texts[line]) << "row " << i;
    EXPECT_EQ(r.displayText, want[i].displayText) << "row " << i;
  }
  EXPECT_EQ(without_log.to_vector(), std::vector<m::ResultLine>(want.begin(), want.begin() + 3));
}

TEST(NodeRows, NearAndFarLinesReadTheSameThroughOneCursor) {
  // Enough lines that reads ahead end inside a line, and lines read in
  // file order, backwards and by jumps agree with one-off reads.
  std::string bytes;
  for (int i = 0; i < 4000; ++i) bytes += "line " + std::to_string(i) + " " + std::string(i % 97, 'x') + "\n";
  TempLog log(bytes);
  auto handle = m::LogText::open(log.path());
  ASSERT_TRUE(handle);
  m::NodeRows store(*handle);
  const auto at = lines_of(bytes);
  for (std::size_t i = 0; i < at.size(); ++i) {
    const m::GroupSpan number{5, static_cast<std::uint32_t>(std::to_string(i).size())};
    store.append_line(i, at[i].first, at[i].second, {&number, 1});
  }
  auto expected = [&](std::size_t i) {
    return row(i, "line " + std::to_string(i) + " " + std::string(i % 97, 'x'), {"", std::to_string(i)});
  };
  m::RowReader read(store);
  for (std::size_t i = 0; i < at.size(); ++i) ASSERT_EQ(read(i), expected(i)) << i;
  for (std::size_t i = at.size(); i-- > 0;) ASSERT_EQ(read(i), expected(i)) << i;
  for (std::size_t i = 0; i < at.size(); i += 613) ASSERT_EQ(read((i * 7919) % at.size()), expected((i * 7919) % at.size()));
}

TEST(NodeRows, ALogThatShrankGivesShorterTextsNotACrash) {
  TempLog log("first line\nsecond line\n");
  auto handle = m::LogText::open(log.path());
  ASSERT_TRUE(handle);
  m::NodeRows store(*handle);
  const m::GroupSpan g{7, 4};
  store.append_line(1, 0, 10, {});
  store.append_line(2, 11, 11, {&g, 1});
  std::filesystem::resize_file(log.path(), 14);
  EXPECT_EQ(store[0].displayText, "first line");
  EXPECT_EQ(store[1].displayText, "sec");
  EXPECT_EQ(store[1].captures, (std::vector<std::string>{"", ""}));
}

// The rows' log truncated in place, or written again since, is told apart
// from one that only grew: the store's readers ask before they answer.
TEST(NodeRows, TheCheckOfTheLogNamesATruncationInPlace) {
  struct Case {
    const char* name;
    void (*change)(const std::filesystem::path&);
    const char* says;  // empty: still readable
  } cases[] = {
      {"cut", [](const std::filesystem::path& p) { std::filesystem::resize_file(p, 14); }, "truncated in place (was 23 bytes, now 14 bytes)"},
      {"emptied and written again",
       [](const std::filesystem::path& p) { std::ofstream(p, std::ios::trunc) << "other lines, longer than before\n"; },
       "rewritten in place (was 23 bytes, now 32 bytes)"},
      {"grown", [](const std::filesystem::path& p) { std::ofstream(p, std::ios::app) << "third line\n"; }, ""},
  };
  for (const auto& c : cases) {
    TempLog log("first line\nsecond line\n");
    auto handle = m::LogText::open(log.path());
    ASSERT_TRUE(handle);
    m::NodeRows store(*handle);
    store.append_line(1, 0, 10, {});
    ASSERT_TRUE(store.check_log());
    c.change(log.path());
    const auto checked = store.check_log();
    if (*c.says == '\0') {
      EXPECT_TRUE(checked) << c.name << ": " << checked.error();
      continue;
    }
    ASSERT_FALSE(checked) << c.name;
    EXPECT_NE(checked.error().find(c.says), std::string::npos) << checked.error();
    EXPECT_NE(checked.error().find(log.path().string()), std::string::npos) << checked.error();
  }
  EXPECT_TRUE(m::NodeRows::of({row(1, "in the arena", {})}).check_log());
}

TEST(NodeRows, OpeningSomethingThatIsNoFileFails) {
  EXPECT_FALSE(m::LogText::open("/nonexistent/dir/x.log"));
  EXPECT_FALSE(m::LogText::open(std::filesystem::temp_directory_path()));
}

TEST(NodeRows, CopiesOfANodeShareRowsUntilOneIsEdited) {
  m::RegexNode a;
  a.set_rows(shapes());
  const auto version = a.resultsVersion;
  m::RegexNode b = a;
  b.share_rows_from(a);
  EXPECT_EQ(&a.rows(), &b.rows());
  b.edit_rows([](std::vector<m::ResultLine>& rows) { rows[1].displayText = "edited"; });
  EXPECT_NE(&a.rows(), &b.rows());
  EXPECT_EQ(a.rows()[1].displayText, "user=bob id=42");
  EXPECT_EQ(b.rows()[1].displayText, "edited");
  EXPECT_EQ(b.rows()[2], shapes()[2]);
  EXPECT_EQ(b.resultsVersion, version);
  b.edit_rows([](std::vector<m::ResultLine>& rows) { rows.clear(); });
  EXPECT_TRUE(b.rows().empty());
}

}  // namespace

TEST(NodeRows, DerivedValuesStayWithTheStoreAndNotWithCopiesOrNewRows) {
  m::NodeRows rows = m::NodeRows::of(shapes());
  rows.derived().put("k", std::make_shared<const int>(7));
  rows.derived().put("k", std::make_shared<const int>(8));  // replaces
  auto held = rows.derived().find("k");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(*std::static_pointer_cast<const int>(held), 8);
  EXPECT_EQ(rows.derived().find("other"), nullptr);

  const m::NodeRows copy = rows;
  EXPECT_EQ(copy.derived().find("k"), nullptr);

  auto node = m::RegexNode::make("node_1", "root");
  node.set_rows(rows);
  node.rows().derived().put("k", std::make_shared<const int>(1));
  auto twin = node;  // shares the rows, so their derived values too
  twin.share_rows_from(node);
  EXPECT_NE(twin.rows().derived().find("k"), nullptr);
  node.set_rows(m::NodeRows::of(shapes()));
  EXPECT_EQ(node.rows().derived().find("k"), nullptr);

  rows.clear();
  EXPECT_EQ(rows.derived().find("k"), nullptr);

  // A store assigned other rows of the same count drops what it derived.
  m::NodeRows target = m::NodeRows::of(shapes());
  target.derived().put("k", std::make_shared<const int>(2));
  target = m::NodeRows::of(shapes());
  EXPECT_EQ(target.derived().find("k"), nullptr);
  m::NodeRows source = m::NodeRows::of(shapes());
  target.derived().put("k", std::make_shared<const int>(3));
  target = source;
  EXPECT_EQ(target.derived().find("k"), nullptr);
}
