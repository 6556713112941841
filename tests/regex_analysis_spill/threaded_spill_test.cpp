// The spill writer's threads and the paged reader's: the bytes written are
// those of writing the records one after another on one thread, a row that
// cannot be written gives back every row in order, and reading in pages
// gives the rows and the errors of reading one row at a time.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "file_model/split_parts.hpp"
#include "fixture_rows.hpp"
#include "regex_analysis/spill/capture_maxima.hpp"
#include "regex_analysis/spill/spill_paths.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/spill/spill_writer.hpp"
#include "temp_dir.hpp"

namespace dr = regex_analysis::spill;
namespace fs = std::filesystem;
using regex_analysis::model::CaptureCellStyle;
using regex_analysis::model::DecorationRange;
using regex_analysis::model::ResultLine;
using spill_test::slurp;
using spill_test::TempDir;
using spill_test::touch;

namespace {

// Checks the threaded writer and the paged reader against plain references built here in a single
// loop: expected file bytes, expected capture maxima, and the outcome of reading row by row. The
// same generated rows feed both sides, and they depend on nothing but the index, so a second call
// with the same count gives equal rows. The thread cap is set before a writer is created and
// lifted when the scope ends, after that writer is gone.
struct ThreadCap {
  explicit ThreadCap(std::optional<std::size_t> n) { file_model::split_parts::set_thread_cap(n); }
  // Runs even when a failed ASSERT leaves the test early. It lifts the cap instead of putting back
  // an earlier one, so two of these must not be nested.
  ~ThreadCap() { file_model::split_parts::set_thread_cap(std::nullopt); }
};

// Rows of every shape: groups, decorations with and without colours, cell
// styles, scoped captures, non-ASCII text, every control byte, quotes and
// backslashes, now and then a row far longer than a page.
std::vector<ResultLine> varied_rows(std::size_t n) {
  std::vector<ResultLine> rows;
  rows.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    ResultLine r;
    // Row 7 carries the largest 64-bit value, which a reader that passes numbers through a double
    // would not give back exactly.
    r.lineNumber = i == 7 ? std::numeric_limits<std::uint64_t>::max() : i * 3;
    const std::string id = std::to_string(i);
    switch (i % 6) {
      case 0:
        r.displayText = "plain " + id;
        r.captures = {"", id};
        break;
      case 1:
        r.originalText = "żółw ☃ 𝄞 " + id;
        r.displayText = "Ünïcode \"" + id + "\" \\ end";
        r.captures = {"whole", "ż", ""};
        r.decorations = {DecorationRange{0, 2, "#f00", std::nullopt, true, false, true},
                         DecorationRange{3, 9, std::nullopt, "#00ff00", false, true, false}};
        break;
      case 2: {
        std::string ctl;
        // The bytes 0x00 to 0x1f include the line feed, which would cut the record in two if it
        // went out unescaped.
        for (int c = 0; c < 0x20; ++c) ctl.push_back(static_cast<char>(c));
        ctl.push_back('\x7f');
        r.displayText = ctl + id;
        r.captures = {"", ctl};
        r.captureStyles = {{"1", CaptureCellStyle{"#123", std::nullopt}}, {"2", CaptureCellStyle{}}};
        break;
      }
      case 3:
        r.displayText = "scoped " + id;
        r.scopedCaptures = {{"a.1", id}, {"name", "välue " + id}, {"a.0", ""}};
        break;
      case 4:
        // Both conditions hold only when i % 3000 is 4, so rows 4, 3004, 6004 and so on are long;
        // row 1004 has 1004 % 6 = 2 and lands in another case. The other rows of this case have
        // empty text and no captures.
        r.displayText = i % 1000 == 4 ? std::string(150'000, 'x') + id : "";
        break;
      default:
        r.originalText = "orig\r\n" + id;
        r.displayText = "tab\there " + id;
        r.captures = {"", std::string(i % 50, 'q'), id};
        r.captureStyles = {{"n", CaptureCellStyle{"red", "blue"}}};
        r.scopedCaptures = {{"n", id}};
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

// The rows file and index of writing each record after the other.
std::pair<std::string, std::string> written_in_order(const std::vector<ResultLine>& rows) {
  std::string text, index;
  for (const auto& r : rows) {
    const std::uint64_t at = text.size();
    // Each index entry is the byte offset where its record starts, eight bytes with the lowest
    // first. If the first record has 112 bytes, the second entry is 113, because the line feed
    // counts too.
    for (int b = 0; b < 8; ++b) index.push_back(static_cast<char>(at >> (8 * b)));
    auto rec = regex_analysis::model::result_line_to_json(r);
    EXPECT_TRUE(rec) << rec.error();
    text += *rec + "\n";
  }
  return {text, index};
}

// Folds in row order on one thread; on equal lengths the earlier row's value stays, so a writer
// that merges its parts in another order could give a different result.
std::map<std::string, std::string> maxima_in_order(const std::vector<ResultLine>& rows) {
  dr::CaptureMaxima m;
  for (const auto& r : rows) m.fold(r);
  return m.take();
}

TEST(ThreadedSpillWriter, WritesTheBytesOfOneRecordAfterAnother) {
  TempDir dir;
  dr::LaunchLocks locks;
  const auto rows = varied_rows(21'000);
  const auto [want_rows, want_index] = written_in_order(rows);
  const auto want_max = maxima_in_order(rows);
  // One thread, three threads, and no cap at all must give the same bytes.
  for (std::optional<std::size_t> cap : {std::optional<std::size_t>(1), std::optional<std::size_t>(3),
                                         std::optional<std::size_t>()}) {
    ThreadCap threads(cap);
    const std::string tag = cap ? std::to_string(*cap) : "all";
    const fs::path file = dir.path() / ("w" + tag + ".jsonl"), index = dir.path() / ("w" + tag + ".jsonl.idx");
    auto w = dr::SpillWriter::create(file, index, locks);
    ASSERT_TRUE(w) << w.error();
    // Rows handed over as copies, moved, and in stores of 700, mixed.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Runs of 700 rows take turns: rows 0 to 1399 go one at a time, 1400 to 2099 as one store,
      // and so on. With 21,000 rows the last run, 20,300 to 20,999, is a store, so finishing right
      // after a store is covered as well.
      if (i / 700 % 3 == 2) {
        regex_analysis::model::NodeRows stored;
        for (; i < rows.size() && i / 700 % 3 == 2; ++i) stored.append(rows[i]);
        ASSERT_TRUE(w->append_stored(std::move(stored))) << i;
        // The inner loop stops one past the store's last row, for example at 2100; stepping back
        // to 2099 lets the outer increment land on 2100 instead of skipping it.
        --i;
      } else if (i % 2) {
        ASSERT_TRUE(w->append(rows[i])) << i;
      } else {
        // Moves from a copy, since rows is compared with the file afterwards and is used again for
        // the next cap.
        ResultLine moved = rows[i];
        ASSERT_TRUE(w->append(std::move(moved))) << i;
      }
    }
    EXPECT_EQ(w->rows(), rows.size());
    auto done = w->finish();
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(slurp(file), want_rows) << tag;
    EXPECT_EQ(slurp(index), want_index) << tag;
    EXPECT_EQ(done->handle.total_rows, rows.size());
    EXPECT_EQ(done->capture_max, want_max) << tag;
    auto back = dr::load_fully(file);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, rows) << tag;
  }
  // The list form too.
  auto all = dr::write_results(rows, dir.path() / "l.jsonl", dir.path() / "l.jsonl.idx", locks);
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(slurp(dir.path() / "l.jsonl"), want_rows);
  EXPECT_EQ(slurp(dir.path() / "l.jsonl.idx"), want_index);
}

// A row that no reader could take back (invalid UTF-8) stops the writing
// where it is, whichever page it falls in; the writer then answers the error
// once and gives back every row it took, in order, the bad one included.
TEST(ThreadedSpillWriter, ARowThatCannotBeWrittenGivesBackEveryRowTaken) {
  // Covers the first row, two neighbours at 4095 and 4096, one more row handed over singly, one
  // inside the first store (12,000 to 12,499), and the very last row, after which no further
  // append can report the error.
  for (std::size_t bad : {0u, 4095u, 4096u, 9'001u, 12'345u, 19'999u}) {
    TempDir dir;
    dr::LaunchLocks locks;
    auto rows = varied_rows(20'000);
    rows[bad].displayText = "bad \xff byte";
    const fs::path file = dir.path() / "b.jsonl";
    auto created = dr::SpillWriter::create(file, dir.path() / "b.jsonl.idx", locks);
    ASSERT_TRUE(created) << created.error();
    // Held in an optional so that the writer can be destroyed before the checks on the files it
    // leaves behind.
    std::optional<dr::SpillWriter> w(std::move(*created));
    std::size_t taken = 0;
    std::string error;
    // Rows one at a time, and from 12,000 on in stores of 500.
    while (taken < rows.size()) {
      std::size_t more = 1;
      std::expected<void, std::string> a;
      if (taken < 12'000) {
        a = w->append(rows[taken]);
      } else {
        regex_analysis::model::NodeRows stored;
        for (more = 0; more < 500 && taken + more < rows.size(); ++more) stored.append(rows[taken + more]);
        // A store is taken whole or not at all: taken grows by the full count only on success, and
        // the recovered rows must match that count.
        a = w->append_stored(std::move(stored));
      }
      if (!a) {
        error = a.error();
        break;
      }
      taken += more;
    }
    // No append reported the bad row, so finish has to. For row 19,999 this is the only way, as it
    // travels in the last store.
    if (taken == rows.size()) {
      auto done = w->finish();
      ASSERT_FALSE(done) << bad;
      error = done.error();
    }
    EXPECT_EQ(error, "JSON serialise: invalid UTF-8 in result row") << bad;
    // The bad row was itself accepted; the error shows up on a later call, not on the one that
    // handed the row over.
    EXPECT_GT(taken, bad);
    // The cause is reported once; from then on an append gets this general message, and the row it
    // offers is not among those recovered.
    EXPECT_EQ(w->append(rows[0]).error(), "JSONL write: the spill writer failed before") << bad;
    auto back = w->recover();
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(back->size(), taken) << bad;
    for (std::size_t i = 0; i < taken; ++i) ASSERT_EQ((*back)[i], rows[i]) << bad << " " << i;
    w.reset();
    EXPECT_FALSE(fs::exists(dr::tmp_sibling(file))) << bad;
    EXPECT_FALSE(fs::exists(file)) << bad;
  }
}

// Holds the rows delivered before a failure together with the error, so comparing two outcomes
// also shows that a bad line does not cost the good rows ahead of it.
struct ReadOutcome {
  std::vector<ResultLine> rows;
  std::optional<std::string> error;
  bool operator==(const ReadOutcome&) const = default;
};

ReadOutcome by_row(const fs::path& p) {
  ReadOutcome out;
  auto fd = dr::open_rows(p);
  EXPECT_TRUE(fd) << fd.error();
  auto r = dr::for_each_row(std::move(*fd), [&](ResultLine&& row) {
    out.rows.push_back(std::move(row));
    return true;
  });
  if (!r) out.error = r.error();
  return out;
}

// The block size sets where the reads cut the file; it must change neither the rows nor the error
// text. Pages are joined back into one list, and an empty page counts as a failure.
ReadOutcome by_page(const fs::path& p, std::size_t block) {
  ReadOutcome out;
  auto fd = dr::open_rows(p);
  EXPECT_TRUE(fd) << fd.error();
  auto r = dr::for_each_page(
      std::move(*fd),
      [&](std::vector<ResultLine>&& page) {
        EXPECT_FALSE(page.empty());
        for (auto& row : page) out.rows.push_back(std::move(row));
        return true;
      },
      block);
  if (!r) out.error = r.error();
  return out;
}

// Only for rows that can be serialised, since the result is dereferenced unchecked.
std::string record(const ResultLine& r) { return *regex_analysis::model::result_line_to_json(r); }

TEST(PagedSpillReader, GivesTheRowsAndErrorsOfReadingRowByRow) {
  TempDir dir;
  const auto rows = varied_rows(3'000);
  const auto fix = spill_test::fixture_rows();
  std::string many;
  for (const auto& r : rows) many += record(r) + "\n";
  const std::string a = record(fix[0]), b = record(fix[1]), c = record(fix[2]);
  const struct {
    const char* name;
    std::string text;
    std::size_t rows;  // expected, as a check that the case reads something
    bool fails;
  } cases[] = {
      {"empty", "", 0, false},
      {"blank lines only", "\n\n \r\n\t\n", 0, false},
      {"CRLF, blanks and padding", a + "\r\n\r\n  " + b + " \n\n" + c + "\r\n", 3, false},
      {"no final line feed", a + "\n" + b + "\n" + c, 3, false},
      {"no final line feed after CR", a + "\n" + c + "\r", 2, false},
      {"many rows, some long", many, rows.size(), false},
      {"bad JSON on line 3", a + "\n" + b + "\n\n{\"lineNumber\":1,}\n" + c + "\n", 2, true},
      {"invalid UTF-8 on line 2", a + "\n" + b + "\n\"\xc3\x28\"\n" + c + "\n", 2, true},
      {"bad JSON after many rows", many + "[1,2]\n" + a + "\n", rows.size(), true},
  };
  for (const auto& k : cases) {
    const fs::path p = dir.path() / "r.jsonl";
    touch(p, k.text);
    const ReadOutcome want = by_row(p);
    // Without these two checks, both readers could wrongly return nothing and still agree with
    // each other.
    EXPECT_EQ(want.rows.size(), k.rows) << k.name;
    EXPECT_EQ(want.error.has_value(), k.fails) << k.name;
    // One-byte and seven-byte blocks cut through records, CRLF pairs and multi-byte characters.
    // Even 70,000 bytes is less than the 150,000-character row, so that record spans several
    // blocks.
    for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{300}, std::size_t{70'000},
                              dr::kPageBlockBytes})
      EXPECT_EQ(by_page(p, block), want) << k.name << ", blocks of " << block;
  }

  // A read error names the line it stopped at, as row by row.
  const ReadOutcome from_dir = by_page(dir.path(), 64);
  // A folder can be opened for reading and fails only at the first read, so the error comes from
  // the reader and not from open_rows. The check must come first because the next lines
  // dereference the error.
  ASSERT_TRUE(from_dir.error);
  EXPECT_EQ(*from_dir.error, *by_row(dir.path()).error);
  EXPECT_EQ(*from_dir.error, "Read error (line 0): Is a directory (os error 21)");
}

TEST(PagedSpillReader, StopsWhenTheVisitorSaysSo) {
  TempDir dir;
  const auto rows = varied_rows(5'000);
  std::string text;
  for (const auto& r : rows) text += record(r) + "\n";
  const fs::path p = dir.path() / "s.jsonl";
  touch(p, text);
  for (std::size_t stop_after : {1u, 3u}) {
    std::size_t pages = 0, seen = 0;
    auto fd = dr::open_rows(p);
    ASSERT_TRUE(fd) << fd.error();
    auto r = dr::for_each_page(
        std::move(*fd),
        [&](std::vector<ResultLine>&& page) {
          // The running count across pages checks that rows arrive in file order with none missing
          // or repeated.
          for (auto& row : page) EXPECT_EQ(row, rows[seen++]);
          // Answers false on the page that reaches the limit: with 3, the first two pages answer
          // true and the third ends the read.
          return ++pages < stop_after;
        },
        4096);
    // Stopping early counts as success, not as an error.
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(pages, stop_after);
    // The text is far larger than a few 4096-byte blocks, so rows must be left over; a reader that
    // put the whole file into its first pages would fail here.
    EXPECT_LT(seen, rows.size());
  }
}

}  // namespace
