// Reading a spill pair by parts: every record once, at its storage
// position, whatever the cut; files that do not hold exactly the index's
// records are left to the sequential read, and records that fail answer
// the error the whole-file read gives.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>

#include "fixture_rows.hpp"
#include "regex_analysis/spill/record_parts.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/spill/spill_writer.hpp"
#include "temp_dir.hpp"

namespace m = regex_analysis::model;
namespace dr = regex_analysis::spill;
namespace fs = std::filesystem;

namespace {

std::vector<m::ResultLine> rows(std::size_t n) {
  std::vector<m::ResultLine> out;
  const auto base = spill_test::fixture_rows();
  for (std::size_t i = 0; i < n; ++i) {
    auto r = base[i % base.size()];
    r.lineNumber = i;
    out.push_back(r);
  }
  return out;
}

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The records read by parts, by position, or the outcome as text.
std::string read_by_parts(const m::DiskResults& spill, std::size_t parts, std::vector<m::ResultLine>* out) {
  std::vector<dr::RecordPart> cut;
  for (std::size_t i = 0; i < parts; ++i) cut.push_back({spill.total_rows * i / parts, spill.total_rows * (i + 1) / parts});
  out->assign(spill.total_rows, m::ResultLine{});
  std::mutex lock;
  std::vector<std::size_t> seen(spill.total_rows, 0);
  auto read = dr::for_each_record_in_parts(
      spill, cut, [&](std::size_t part, std::uint64_t at, std::string_view, m::ResultLine&& row) {
        std::lock_guard guard(lock);
        EXPECT_GE(at, cut[part].from);
        EXPECT_LT(at, cut[part].to);
        ++seen[at];
        (*out)[at] = std::move(row);
      });
  if (!read) return "error: " + read.error();
  if (!*read) return "not the index's records";
  for (auto s : seen)
    if (s != 1) return "a record seen " + std::to_string(s) + " times";
  return "read";
}

}  // namespace

TEST(RecordParts, EveryRecordOnceWhateverTheCut) {
  spill_test::TempDir dir;
  dr::LaunchLocks locks;
  const auto written = rows(1000);
  auto w = dr::write_results(written, dir.path() / "r.jsonl", dir.path() / "r.jsonl.idx", locks);
  ASSERT_TRUE(w.has_value()) << w.error();
  for (std::size_t parts : {1, 2, 7, 1000}) {
    std::vector<m::ResultLine> got;
    EXPECT_EQ(read_by_parts(w->handle, parts, &got), "read") << parts;
    EXPECT_EQ(got, written) << parts;
  }
  EXPECT_EQ(dr::record_parts(10, 6).size(), 1u);  // a second part would hold fewer than 6
  const auto cut = dr::record_parts(1'000'000, 1);
  ASSERT_FALSE(cut.empty());
  EXPECT_EQ(cut.front().from, 0u);
  EXPECT_EQ(cut.back().to, 1'000'000u);
  for (std::size_t i = 1; i < cut.size(); ++i) EXPECT_EQ(cut[i].from, cut[i - 1].to);
}

TEST(RecordParts, FilesOtherThanTheIndexSaysOrBrokenRecords) {
  const struct {
    const char* name;
    void (*damage)(const m::DiskResults&);
    const char* outcome;  // "load_fully" for the whole-file read's error
  } cases[] = {
      {"untouched", [](const m::DiskResults&) {}, "read"},
      {"index missing", [](const m::DiskResults& s) { fs::remove(s.index_file); }, "not the index's records"},
      {"index short", [](const m::DiskResults& s) { fs::resize_file(s.index_file, 8 * 99); },
       "not the index's records"},
      {"last line feed gone", [](const m::DiskResults& s) { fs::resize_file(s.rows_file, fs::file_size(s.rows_file) - 1); },
       "read"},
      {"cut inside the last record",
       [](const m::DiskResults& s) { fs::resize_file(s.rows_file, fs::file_size(s.rows_file) - 5); }, "load_fully"},
      {"cut inside an earlier record",
       [](const m::DiskResults& s) { fs::resize_file(s.rows_file, fs::file_size(s.rows_file) / 2); },
       "not the index's records"},
      {"a record after the last",
       [](const m::DiskResults& s) { std::ofstream(s.rows_file, std::ios::app) << "{}\n"; }, "not the index's records"},
      {"broken record",
       [](const m::DiskResults& s) {
         std::string b = bytes_of(s.rows_file);
         b[b.find("\"lineNumber\":57")] = '[';
         std::ofstream(s.rows_file, std::ios::binary | std::ios::trunc) << b;
       },
       "load_fully"},
      {"bytes that are not UTF-8",
       [](const m::DiskResults& s) {
         std::string b = bytes_of(s.rows_file);
         b[b.find("alpha", b.size() / 2)] = '\xff';
         std::ofstream(s.rows_file, std::ios::binary | std::ios::trunc) << b;
       },
       "load_fully"},
      {"rows file missing", [](const m::DiskResults& s) { fs::remove(s.rows_file); }, "load_fully"},
  };
  for (const auto& c : cases) {
    spill_test::TempDir dir;
    dr::LaunchLocks locks;
    auto w = dr::write_results(rows(100), dir.path() / "r.jsonl", dir.path() / "r.jsonl.idx", locks);
    ASSERT_TRUE(w.has_value()) << w.error();
    c.damage(w->handle);
    std::string expected = c.outcome;
    if (expected == "load_fully") {
      auto all = dr::load_fully(w->handle.rows_file);
      ASSERT_FALSE(all.has_value()) << c.name;
      expected = "error: " + all.error();
    }
    for (std::size_t parts : {1, 3}) {
      std::vector<m::ResultLine> got;
      EXPECT_EQ(read_by_parts(w->handle, parts, &got), expected) << c.name << ", " << parts << " parts";
    }
  }
}

TEST(RecordParts, RecordsArePassedOverOnlyOnceThePairReadSoundly) {
  spill_test::TempDir dir;
  dr::LaunchLocks locks;
  auto w = dr::write_results(rows(40), dir.path() / "r.jsonl", dir.path() / "r.jsonl.idx", locks);
  ASSERT_TRUE(w.has_value()) << w.error();
  const m::DiskResults& spill = w->handle;
  const std::vector<dr::RecordPart> cut{{0, 20}, {20, 40}};
  // Passes over every record whose line number is odd.
  auto odd = [](std::size_t, std::uint64_t, std::string_view text) {
    const auto at = text.find("\"lineNumber\":");
    const auto end = text.find(',', at);
    return (text[end - 1] - '0') % 2 == 1;
  };
  auto visited = [&] {
    std::atomic<std::size_t> n{0};
    auto read = dr::for_each_record_in_parts(
        spill, cut, [&](std::size_t, std::uint64_t, std::string_view, m::ResultLine&&) { ++n; }, odd);
    EXPECT_TRUE(read.has_value() && *read);
    return n.load();
  };
  // Not yet read: every record is parsed and visited.
  EXPECT_EQ(visited(), 40u);
  // Read soundly once: the skip holds.
  EXPECT_EQ(visited(), 20u);
  // A rows file replaced since is read whole again, and a broken record
  // among those passed over answers its error.
  std::string b = bytes_of(spill.rows_file);
  b[b.find("\"lineNumber\"", b.find('\n') + 1)] = ' ';
  const fs::path replacement = dir.path() / "new.jsonl";
  std::ofstream(replacement, std::ios::binary) << b;
  fs::rename(replacement, spill.rows_file);
  auto whole = dr::load_fully(spill.rows_file);
  ASSERT_FALSE(whole.has_value());
  auto read = dr::for_each_record_in_parts(
      spill, cut, [](std::size_t, std::uint64_t, std::string_view, m::ResultLine&&) {}, odd);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), whole.error());
}

// Offered on every pair, the skip sees the records of a pair not found
// sound too, but only once their bytes were checked: a record that is not
// UTF-8 answers its error though the skip would take every record.
TEST(RecordParts, RecordsOfEveryPairAreOfferedOnceCheckedAsUtf8) {
  spill_test::TempDir dir;
  dr::LaunchLocks locks;
  auto w = dr::write_results(rows(40), dir.path() / "r.jsonl", dir.path() / "r.jsonl.idx", locks);
  ASSERT_TRUE(w.has_value()) << w.error();
  const m::DiskResults& spill = w->handle;
  const std::vector<dr::RecordPart> cut{{0, 20}, {20, 40}};
  std::atomic<std::size_t> offered{0}, visited{0};
  auto take_all = [&](std::size_t, std::uint64_t, std::string_view) {
    ++offered;
    return true;
  };
  auto visit = [&](std::size_t, std::uint64_t, std::string_view, m::ResultLine&&) { ++visited; };
  ASSERT_FALSE(dr::records_sound(spill));
  auto read = dr::for_each_record_in_parts(spill, cut, visit, take_all, dr::SkipOn::every_pair);
  ASSERT_TRUE(read.has_value() && *read);
  EXPECT_EQ(offered.load(), 40u);
  EXPECT_EQ(visited.load(), 0u);
  // A rows file replaced since by one with bytes that are not UTF-8.
  std::string b = bytes_of(spill.rows_file);
  b[b.find("alpha", b.size() / 2)] = '\xff';
  const fs::path replacement = dir.path() / "new.jsonl";
  std::ofstream(replacement, std::ios::binary) << b;
  fs::rename(replacement, spill.rows_file);
  auto whole = dr::load_fully(spill.rows_file);
  ASSERT_FALSE(whole.has_value());
  read = dr::for_each_record_in_parts(spill, cut, visit, take_all, dr::SkipOn::every_pair);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), whole.error());
}
