// Writing and reading spill pairs: the exact bytes of both files, reading
// back whole or by position, and every error the readers and writer name.
#include <gtest/gtest.h>

#include <utility>

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <map>
#include <string>

#include "fixture_rows.hpp"
#include "regex_analysis/spill/capture_maxima.hpp"
#include "regex_analysis/spill/launch_lock.hpp"
#include "regex_analysis/spill/launch_prefix.hpp"
#include "regex_analysis/spill/rewrite.hpp"
#include "regex_analysis/spill/spill_paths.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/spill/spill_writer.hpp"
#include "temp_dir.hpp"

namespace dr = regex_analysis::spill;
namespace fs = std::filesystem;
using regex_analysis::model::ResultLine;
using spill_test::fixture_rows;
using spill_test::slurp;
using spill_test::TempDir;
using spill_test::touch;

namespace {

const fs::path kFixtures = fs::path(SABLEMOOR_FIXTURES) / "regex_analysis_spill";

std::string le64(std::uint64_t v) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

ResultLine row_with(std::string display, std::vector<std::string> captures = {}) {
  ResultLine r;
  r.displayText = std::move(display);
  r.captures = std::move(captures);
  return r;
}

TEST(WriteResults, WritesTheFixtureByteForByte) {
  TempDir dir;
  dr::LaunchLocks locks;
  const fs::path rows = dir.path() / "sub" / "r.jsonl";
  const fs::path index = dir.path() / "sub" / "r.jsonl.idx";
  auto w = dr::write_results(fixture_rows(), rows, index, locks);
  ASSERT_TRUE(w.has_value()) << w.error();
  EXPECT_EQ(slurp(rows), slurp(kFixtures / "small.jsonl"));
  EXPECT_EQ(slurp(index), slurp(kFixtures / "small.jsonl.idx"));
  EXPECT_EQ(slurp(index), le64(0) + le64(113) + le64(354));
  EXPECT_EQ(w->handle, (regex_analysis::model::DiskResults{rows, index, std::nullopt, 3}));
  EXPECT_FALSE(fs::exists(dr::tmp_sibling(rows)));
  EXPECT_FALSE(fs::exists(dr::tmp_sibling(index)));
  // The launch holds its lock in every folder it spills to.
  util::UniqueFd fd;
  EXPECT_EQ(dr::probe_launch_lock(rows.parent_path() / dr::lock_file_name(dr::own_launch_key()), fd),
            dr::LockProbe::Held);
}

TEST(WriteResults, EmptyListGivesEmptyFiles) {
  TempDir dir;
  dr::LaunchLocks locks;
  auto w = dr::write_results({}, dir.path() / "e.jsonl", dir.path() / "e.jsonl.idx", locks);
  ASSERT_TRUE(w.has_value()) << w.error();
  EXPECT_EQ(slurp(dir.path() / "e.jsonl"), "");
  EXPECT_EQ(slurp(dir.path() / "e.jsonl.idx"), "");
  EXPECT_EQ(w->handle.total_rows, 0u);
  EXPECT_TRUE(w->capture_max.empty());
}

TEST(WriteResults, CaptureMaximaCountCharacters) {
  TempDir dir;
  dr::LaunchLocks locks;
  const std::vector<ResultLine> rows = {
      row_with("short", {"", "ab"}),
      row_with("longer one", {"", "abc", "x"}),
      row_with("no captures at all, longest display"),  // adds nothing
      row_with("tiny", {"", "xyz", "é"}),                // same lengths: earlier stay
      row_with("d", {"whole match given", "", ""}),      // empty captures do not count
  };
  auto w = dr::write_results(rows, dir.path() / "m.jsonl", dir.path() / "m.jsonl.idx", locks);
  ASSERT_TRUE(w.has_value()) << w.error();
  const std::map<std::string, std::string> expected = {
      {"0", "whole match given"}, {"1", "abc"}, {"2", "x"}};
  EXPECT_EQ(w->capture_max, expected);
}

// Scoped captures fold by key while the keys of one row shift against the
// row before; a value of more bytes but no more characters never wins, and
// a copy of the fold goes on by itself.
TEST(WriteResults, CaptureMaximaOfScopedKeysCountCharactersAsKeysShift) {
  auto scoped = [](std::map<std::string, std::string> values) {
    ResultLine r;
    r.displayText = "x";
    r.scopedCaptures = std::move(values);
    return r;
  };
  dr::CaptureMaxima fold;
  for (const auto& r : {scoped({{"a", "abc"}, {"b", "1"}}),
                        scoped({{"a", "éé"}, {"b", "22"}}),           // 4 bytes, 2 characters: "abc" stays
                        scoped({{"b", "333"}, {"c", ""}}),            // keys shifted; an empty value adds no key
                        scoped({{"a", "ab"}, {"b", "4444"}, {"d", "q"}}),
                        scoped({{"a", "ééé"}, {"b", "55"}, {"d", ""}})})  // equal characters: the earlier stays
    fold.fold(r);
  dr::CaptureMaxima copy = fold;
  fold.fold(scoped({{"a", "éééé"}}));  // 4 characters beat 3
  copy.fold(scoped({{"b", "666666"}}));
  const std::map<std::string, std::string> expected = {{"a", "éééé"}, {"b", "4444"}, {"d", "q"}};
  EXPECT_EQ(fold.take(), expected);
  const std::map<std::string, std::string> from_copy = {{"a", "abc"}, {"b", "666666"}, {"d", "q"}};
  EXPECT_EQ(copy.take(), from_copy);
}

// Rows folded in two runs, the later merged into the earlier, give what one
// fold of all of them gives, wherever the rows are cut (ties stay with the
// earlier row, keys may appear only in either run).
TEST(WriteResults, CaptureMaximaMergedInOrderEqualOneFold) {
  std::vector<ResultLine> rows = {row_with("a", {"", "ab", "é"}), row_with("bb", {"", "cd"}),
                                  row_with("ccc", {"", "ééé", "x", "y"})};
  for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{{"k", "12"}, {"k", "34"}, {"m", "é"}}) {
    ResultLine r = row_with("s");
    r.scopedCaptures = {{k, v}, {"n", v + v}};
    rows.push_back(std::move(r));
  }
  dr::CaptureMaxima whole;
  for (const auto& r : rows) whole.fold(r);
  const auto want = whole.take();
  for (std::size_t cut = 0; cut <= rows.size(); ++cut) {
    dr::CaptureMaxima first, second;
    for (std::size_t i = 0; i < rows.size(); ++i) (i < cut ? first : second).fold(rows[i]);
    dr::CaptureMaxima by_copy = first;
    by_copy.merge(std::as_const(second));
    first.merge(std::move(second));
    EXPECT_EQ(first.take(), want) << "cut at " << cut;
    EXPECT_EQ(by_copy.take(), want) << "merged by copy, cut at " << cut;
  }
  // A reset fold has seen nothing, and folds again as a fresh one, in
  // pieces merged by copy as the engine merges its parts.
  dr::CaptureMaxima reused, total;
  for (const auto& r : rows) reused.fold(r);
  for (std::size_t i = rows.size(); i-- > 0;) {
    reused.reset();
    EXPECT_TRUE(dr::CaptureMaxima(reused).take().empty());
    reused.fold(rows[i]);
    dr::CaptureMaxima alone;
    alone.fold(rows[i]);
    EXPECT_EQ(dr::CaptureMaxima(reused).take(), alone.take()) << "row " << i;
  }
  for (const auto& r : rows) {
    reused.reset();
    reused.fold(r);
    total.merge(std::as_const(reused));
  }
  EXPECT_EQ(total.take(), want);
}

TEST(WriteResults, FailuresNameTheStepAndKeepTheCurrentPair) {
  TempDir dir;
  dr::LaunchLocks locks;
  const fs::path rows = dir.path() / "p.jsonl";
  const fs::path index = dir.path() / "p.jsonl.idx";
  ASSERT_TRUE(dr::write_results(fixture_rows(), rows, index, locks).has_value());
  const std::string old_rows = slurp(rows), old_index = slurp(index);

  touch(dir.path() / "file");
  auto r = dr::write_results({}, dir.path() / "file" / "x.jsonl", dir.path() / "file" / "x.jsonl.idx", locks);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Cannot create spill directory: Not a directory (os error 20)");

  fs::create_directory(dr::tmp_sibling(index));
  r = dr::write_results({row_with("new")}, rows, index, locks);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Cannot create " + dr::tmp_sibling(index).string() + ": Is a directory (os error 21)");
  fs::remove(dr::tmp_sibling(index));
  EXPECT_FALSE(fs::exists(dr::tmp_sibling(rows)));

  // A target that is a non-empty folder cannot be replaced.
  const fs::path blocked = dir.path() / "blocked.jsonl";
  fs::create_directories(blocked / "inside");
  r = dr::write_results({row_with("new")}, blocked, dir.path() / "blocked.jsonl.idx", locks);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "rename(" + dr::tmp_sibling(blocked).string() + " -> " + blocked.string() +
                           "): Is a directory (os error 21)");
  EXPECT_FALSE(fs::exists(dir.path() / "blocked.jsonl.idx"));
  EXPECT_FALSE(fs::exists(dr::tmp_sibling(blocked)));

  EXPECT_EQ(slurp(rows), old_rows);
  EXPECT_EQ(slurp(index), old_index);
}

TEST(ReadRows, AnswersThePositionsInTheirOrder) {
  const fs::path rows = kFixtures / "small.jsonl";
  const fs::path index = kFixtures / "small.jsonl.idx";
  const auto all = fixture_rows();
  auto r = dr::read_rows(rows, index, {2, 0, 2, 1});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, (std::vector<ResultLine>{all[2], all[0], all[2], all[1]}));
  // A page of view positions, through the handle, with and without a view order.
  regex_analysis::model::DiskResults handle{rows, index, std::nullopt, 3};
  r = dr::read_rows(rows, index, handle.view_indices_for_range(1, 5));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, (std::vector<ResultLine>{all[1], all[2]}));
  handle.view_order = std::vector<std::uint64_t>{2, 1, 0};
  r = dr::read_rows(rows, index, handle.view_indices_for_range(0, 2));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, (std::vector<ResultLine>{all[2], all[1]}));
  r = dr::read_rows(rows, index, handle.view_indices_for_range(3, 2));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_TRUE(r->empty());
  // An empty list touches no file.
  r = dr::read_rows("/nonexistent/a", "/nonexistent/b", {});
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->empty());
}

TEST(ReadRows, EveryFailureEndsTheWholeCall) {
  TempDir dir;
  const fs::path good_rows = kFixtures / "small.jsonl";
  const fs::path good_index = kFixtures / "small.jsonl.idx";
  const fs::path missing = dir.path() / "missing";

  const fs::path bad_rows = dir.path() / "bad.jsonl";
  touch(bad_rows, "{\"lineNumber\":1}\n\xff\xfe\n\n");
  const fs::path bad_index = dir.path() / "bad.jsonl.idx";
  // Entries: a record missing fields, a record of invalid bytes, an empty
  // line, an offset past the end, an offset no seek can reach.
  touch(bad_index, le64(0) + le64(17) + le64(20) + le64(1000) + le64(~std::uint64_t{0}));
  const fs::path index_dir = dir.path() / "index_is_a_folder";
  fs::create_directory(index_dir);

  const struct {
    fs::path rows, index;
    std::vector<std::uint64_t> positions;
    std::string error;
  } cases[] = {
      {good_rows, missing, {0},
       "Cannot open index " + missing.string() + ": No such file or directory (os error 2)"},
      {missing, good_index, {0}, "Cannot open " + missing.string() + ": No such file or directory (os error 2)"},
      {good_rows, good_index, {0, 3}, "Index read (row 3): failed to fill whole buffer"},
      {good_rows, good_index, {std::uint64_t{1} << 62}, "Index seek (row 4611686018427387904): Invalid argument (os error 22)"},
      {good_rows, index_dir, {0}, "Index read (row 0): Is a directory (os error 21)"},
      {bad_rows, bad_index, {4}, "JSONL seek (row 4): Invalid argument (os error 22)"},
      {bad_rows, bad_index, {1}, "JSONL read (row 1): stream did not contain valid UTF-8"},
      {bad_rows, bad_index, {0},
       "JSON parse (row 0): missing field `originalText` at line 1 column 16"},
  };
  for (const auto& c : cases) {
    auto r = dr::read_rows(c.rows, c.index, c.positions);
    ASSERT_FALSE(r.has_value()) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
  // An empty record, or one past the end of the rows file, yields nothing.
  auto r = dr::read_rows(bad_rows, bad_index, {2, 3});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_TRUE(r->empty());
}

TEST(LoadFully, ReadsEveryRecordAndSkipsBlankLines) {
  TempDir dir;
  const std::string fixture = slurp(kFixtures / "small.jsonl");
  const auto nl1 = fixture.find('\n');
  const fs::path path = dir.path() / "mixed.jsonl";
  // CRLF endings, blank and white-space lines, no line feed at the end.
  touch(path, "\n" + fixture.substr(0, nl1) + "\r\n \t\u00a0\n" + fixture.substr(nl1 + 1, fixture.size() - nl1 - 2));
  auto r = dr::load_fully(path);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, fixture_rows());
}

TEST(SpillReaders, RecordsLongerThanTheReadBuffers) {
  TempDir dir;
  dr::LaunchLocks locks;
  std::vector<ResultLine> rows = {row_with(std::string(70'000, 'a')), row_with("short"),
                                  row_with(std::string(600'000, 'b'), {"", "c"}), row_with("")};
  auto w = dr::write_results(rows, dir.path() / "long.jsonl", dir.path() / "long.jsonl.idx", locks);
  ASSERT_TRUE(w.has_value()) << w.error();
  auto page = dr::read_rows(w->handle.rows_file, w->handle.index_file, {2, 1, 0, 3});
  ASSERT_TRUE(page.has_value()) << page.error();
  EXPECT_EQ(*page, (std::vector<ResultLine>{rows[2], rows[1], rows[0], rows[3]}));
  auto all = dr::load_fully(w->handle.rows_file);
  ASSERT_TRUE(all.has_value()) << all.error();
  EXPECT_EQ(*all, rows);
}

TEST(ForEachRow, StopsWhenTheVisitorSaysSoAndReadsAFileRemovedAfterOpening) {
  TempDir dir;
  dr::LaunchLocks locks;
  std::vector<ResultLine> rows = {row_with("a"), row_with("b"), row_with("c")};
  auto w = dr::write_results(rows, dir.path() / "r.jsonl", dir.path() / "r.jsonl.idx", locks);
  ASSERT_TRUE(w.has_value()) << w.error();
  for (const std::size_t stop_after : {std::size_t{1}, std::size_t{3}}) {
    auto fd = dr::open_rows(w->handle.rows_file);
    ASSERT_TRUE(fd.has_value()) << fd.error();
    std::vector<ResultLine> seen;
    auto read = dr::for_each_row(std::move(*fd), [&](ResultLine&& r) {
      seen.push_back(std::move(r));
      return seen.size() < stop_after;
    });
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(seen, std::vector<ResultLine>(rows.begin(), rows.begin() + stop_after));
  }
  auto fd = dr::open_rows(w->handle.rows_file);
  ASSERT_TRUE(fd.has_value());
  fs::remove(w->handle.rows_file);
  std::size_t count = 0;
  auto read = dr::for_each_row(std::move(*fd), [&](ResultLine&&) { return ++count, true; });
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(count, rows.size());
}

TEST(LoadFully, ErrorsNameTheZeroBasedLine) {
  TempDir dir;
  const std::string rec = slurp(kFixtures / "small.jsonl").substr(0, 112);  // first record, no line feed
  const fs::path broken = dir.path() / "broken.jsonl";
  touch(broken, rec + "\n\n{\"lineNumber\":\n");
  const fs::path bad_bytes = dir.path() / "bytes.jsonl";
  touch(bad_bytes, rec + "\n\xc3\x28\n");
  const fs::path missing = dir.path() / "missing.jsonl";
  const fs::path folder = dir.path();

  const struct {
    fs::path path;
    std::string error;
  } cases[] = {
      {broken, "JSON parse (line 2): EOF while parsing a value at line 1 column 14"},
      {bad_bytes, "Read error (line 1): stream did not contain valid UTF-8"},
      {missing, "Cannot open " + missing.string() + ": No such file or directory (os error 2)"},
      {folder, "Read error (line 0): Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    auto r = dr::load_fully(c.path);
    ASSERT_FALSE(r.has_value()) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(RewriteResults, NewNamesThenSwitchThenDeleteTheOldPair) {
  TempDir dir;
  dr::LaunchLocks locks;
  const fs::path rows = dr::jsonl_path(dir.path(), "ra_1", "node_1");
  const fs::path index = dr::index_path(dir.path(), "ra_1", "node_1");
  auto w = dr::write_results(fixture_rows(), rows, index, locks);
  ASSERT_TRUE(w.has_value()) << w.error();
  regex_analysis::model::DiskResults handle = w->handle;
  const regex_analysis::model::DiskResults reader_copy = handle;  // e.g. held by a page read

  const std::vector<ResultLine> sorted = {fixture_rows()[2], fixture_rows()[0]};
  auto maxima = dr::rewrite_results(sorted, handle, locks);
  ASSERT_TRUE(maxima.has_value()) << maxima.error();
  EXPECT_NE(handle.rows_file, rows);
  EXPECT_EQ(handle.rows_file.parent_path(), dir.path());
  EXPECT_EQ(handle.total_rows, 2u);
  EXPECT_EQ(maxima->at("1"), "x");
  EXPECT_FALSE(fs::exists(rows));
  EXPECT_FALSE(fs::exists(index));
  auto page = dr::read_rows(handle.rows_file, handle.index_file, {1, 0});
  ASSERT_TRUE(page.has_value()) << page.error();
  EXPECT_EQ(*page, (std::vector<ResultLine>{sorted[1], sorted[0]}));
  // The stale copy cannot read new rows through an old index.
  auto stale = dr::read_rows(reader_copy.rows_file, reader_copy.index_file, {0});
  ASSERT_FALSE(stale.has_value());
  EXPECT_TRUE(stale.error().starts_with("Cannot open index ")) << stale.error();

  // A rewrite that fails leaves the handle and its files as they were.
  const auto [probe_rows, probe_index] = dr::fresh_pair_for(handle.rows_file);
  const std::string next = probe_rows.filename().string();
  const auto dash = next.rfind('-');
  const auto n = std::stoull(next.substr(dash + 1));
  const fs::path next_rows = dir.path() / (next.substr(0, dash + 1) + std::to_string(n + 1) + ".jsonl");
  fs::create_directory(dr::tmp_sibling(next_rows));
  const regex_analysis::model::DiskResults before = handle;
  auto failed = dr::rewrite_results(fixture_rows(), handle, locks);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("Cannot create ")) << failed.error();
  EXPECT_EQ(handle, before);
  page = dr::read_rows(handle.rows_file, handle.index_file, {0, 1});
  ASSERT_TRUE(page.has_value()) << page.error();
  EXPECT_EQ(page->size(), 2u);
}

}  // namespace

// Rows handed to a writer one at a time land as `write_results` writes
// them; a writer whose file stops growing part way gives back every row it
// was handed, from the file and from its buffer, and leaves no temporaries.
TEST(SpillWriter, StreamedRowsAndTheRowsBackAfterAFailure) {
  TempDir dir;
  dr::LaunchLocks locks;
  std::vector<ResultLine> rows;
  for (int i = 0; i < 30'000; ++i) {
    ResultLine r = row_with("row number " + std::to_string(i) + " with some text", {"", std::to_string(i)});
    r.lineNumber = static_cast<std::uint64_t>(i);
    rows.push_back(std::move(r));
  }
  {
    auto w = dr::SpillWriter::create(dir.path() / "s.jsonl", dir.path() / "s.jsonl.idx", locks);
    ASSERT_TRUE(w) << w.error();
    for (const auto& r : rows) ASSERT_TRUE(w->append(r));
    EXPECT_EQ(w->rows(), rows.size());
    auto done = w->finish();
    ASSERT_TRUE(done) << done.error();
    ASSERT_TRUE(dr::write_results(rows, dir.path() / "b.jsonl", dir.path() / "b.jsonl.idx", locks));
    EXPECT_EQ(slurp(dir.path() / "s.jsonl"), slurp(dir.path() / "b.jsonl"));
    EXPECT_EQ(slurp(dir.path() / "s.jsonl.idx"), slurp(dir.path() / "b.jsonl.idx"));
    EXPECT_EQ(done->handle.total_rows, rows.size());
    EXPECT_EQ(done->capture_max.at("1"), "10000");
  }

  // Files of this process may not grow past 1 MiB: the rows file fills up
  // after several buffers went out whole.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 1 << 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto w = dr::SpillWriter::create(dir.path() / "f.jsonl", dir.path() / "f.jsonl.idx", locks);
  ASSERT_TRUE(w) << w.error();
  std::size_t handed = 0;
  std::string error;
  for (const auto& r : rows) {
    auto a = w->append(r);
    if (!a) {
      error = a.error();
      break;
    }
    ++handed;
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_LT(handed, rows.size());
  EXPECT_TRUE(error.starts_with("JSONL write: ")) << error;
  EXPECT_GT(fs::file_size(dr::tmp_sibling(dir.path() / "f.jsonl")), 0u);
  auto back = w->recover();
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->size(), handed);
  for (std::size_t i = 0; i < handed; ++i) ASSERT_EQ((*back)[i], rows[i]) << i;
  EXPECT_FALSE(w->append(rows[0]));
  *w = std::move(*dr::SpillWriter::create(dir.path() / "g.jsonl", dir.path() / "g.jsonl.idx", locks));
  EXPECT_FALSE(fs::exists(dr::tmp_sibling(dir.path() / "f.jsonl")));
  EXPECT_FALSE(fs::exists(dir.path() / "f.jsonl"));
}

// A spill folder removed while its node still writes: the files cannot be
// moved into place, and every row handed over is read back through the
// files still open.
TEST(SpillWriter, RowsComeBackWhenTheFolderIsRemovedBeforeTheEnd) {
  TempDir dir;
  dr::LaunchLocks locks;
  const fs::path folder = dir.path() / "spill";
  fs::create_directories(folder);
  std::vector<ResultLine> rows;
  for (int i = 0; i < 3; ++i)
    for (auto r : fixture_rows()) rows.push_back(std::move(r));
  for (std::size_t i = 0; i < 40000; ++i) {
    ResultLine r;
    r.lineNumber = 1000 + i;
    r.displayText = "row " + std::to_string(i);
    rows.push_back(std::move(r));
  }
  auto w = dr::SpillWriter::create(folder / "n.jsonl", folder / "n.jsonl.idx", locks);
  ASSERT_TRUE(w) << w.error();
  for (const auto& r : rows) ASSERT_TRUE(w->append(r));
  fs::remove_all(folder);
  auto done = w->finish();
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().starts_with("rename(")) << done.error();
  auto back = w->recover();
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ((*back)[i], rows[i]) << i;
}
