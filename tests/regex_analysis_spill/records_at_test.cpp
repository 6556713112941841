// The records at chosen positions, one at a time and in runs: wherever the
// store's one-by-one read gives a record, the same record's text; nothing
// wherever that read fails or passes over a blank record, for pairs changed
// in many ways after they were written.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>

#include "fixture_rows.hpp"
#include "regex_analysis/spill/records_at.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/spill/spill_writer.hpp"
#include "temp_dir.hpp"

namespace m = regex_analysis::model;
namespace dr = regex_analysis::spill;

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

std::uint64_t& entry(std::string& idx, std::uint64_t p) { return *reinterpret_cast<std::uint64_t*>(idx.data() + 8 * p); }

std::size_t line_start(const std::string& text, std::size_t line) {
  std::size_t at = 0;
  for (std::size_t k = 0; k < line; ++k) at = text.find('\n', at) + 1;
  return at;
}

// What the one-by-one read gives at `p`: its record, or nothing.
std::optional<m::ResultLine> one_by_one(const m::DiskResults& spill, std::uint64_t p) {
  auto got = dr::read_rows(spill.rows_file, spill.index_file, {p});
  if (!got || got->empty()) return std::nullopt;
  return got->front();
}

void expect_same(const std::optional<std::string_view>& text, const std::optional<m::ResultLine>& want,
                 const std::string& what) {
  if (!want) {
    // Nothing, or a text the one-by-one read refuses.
    if (text) {
      EXPECT_FALSE(m::read_result_line(*text).has_value()) << what;
    }
    return;
  }
  ASSERT_TRUE(text.has_value()) << what;
  const auto row = m::read_result_line(*text);
  ASSERT_TRUE(row.has_value()) << what;
  EXPECT_EQ(*row, *want) << what;
}

TEST(RecordsAt, AsTheOneByOneReadWhateverTheChange) {
  const struct {
    const char* name;
    std::function<void(std::string& rows, std::string& idx)> change;
  } cases[] = {
      {"untouched", [](std::string&, std::string&) {}},
      {"an entry into its record", [](std::string&, std::string& idx) { entry(idx, 50) += 3; }},
      {"an entry at a blank line",
       [](std::string& rows, std::string& idx) { entry(idx, 60) = line_start(rows, 60) - 1; }},
      {"two entries swapped", [](std::string&, std::string& idx) { std::swap(entry(idx, 70), entry(idx, 71)); }},
      {"an entry past the file", [](std::string& rows, std::string& idx) { entry(idx, 80) = rows.size() + 10; }},
      {"an entry past any seek", [](std::string&, std::string& idx) { entry(idx, 90) = ~std::uint64_t{0}; }},
      {"bytes that are not UTF-8",
       [](std::string& rows, std::string&) { rows[rows.find("alpha", line_start(rows, 100))] = '\xff'; }},
      {"no last line feed", [](std::string& rows, std::string&) { rows.pop_back(); }},
      {"the last record cut short", [](std::string& rows, std::string&) { rows.resize(rows.size() - 7); }},
      {"the index cut inside its last entry", [](std::string&, std::string& idx) { idx.resize(idx.size() - 3); }},
      {"a record holding two lines",
       [](std::string& rows, std::string&) { rows.insert(line_start(rows, 120) - 1, "\n{}"); }},
  };
  for (const auto& c : cases) {
    spill_test::TempDir dir;
    dr::LaunchLocks locks;
    auto w = dr::write_results(rows(200), dir.path() / "r.jsonl", dir.path() / "r.jsonl.idx", locks);
    ASSERT_TRUE(w.has_value()) << w.error();
    const m::DiskResults& spill = w->handle;
    std::string text = spill_test::slurp(spill.rows_file), idx = spill_test::slurp(spill.index_file);
    c.change(text, idx);
    spill_test::touch(spill.rows_file, text);
    spill_test::touch(spill.index_file, idx);
    const dr::RecordsAt records(spill);
    ASSERT_TRUE(records.is_open());
    std::vector<std::uint64_t> positions(203);
    std::iota(positions.begin(), positions.end(), 0);
    std::string scratch;
    for (const std::uint64_t p : positions)
      expect_same(records.read(p, scratch), one_by_one(spill, p), std::string(c.name) + " at " + std::to_string(p));
    // In runs: in order, backwards, at random, repeated, and past the
    // index's entries (which no run reads together).
    std::vector<std::uint64_t> stored(positions.begin(), positions.begin() + 200);
    std::vector<std::uint64_t> backwards(stored.rbegin(), stored.rend()), random = stored;
    std::shuffle(random.begin(), random.end(), std::mt19937(3));
    std::vector<std::uint64_t> repeated = {5, 5, 199, 0, 199};
    for (const auto* run : {&stored, &backwards, &random, &repeated, &positions}) {
      dr::RecordsAt::Scratch s;
      std::size_t seen = 0;
      records.read_all(*run, s, [&](std::size_t i, std::optional<std::string_view> got) {
        EXPECT_EQ(i, seen++);
        expect_same(got, one_by_one(spill, (*run)[i]), std::string(c.name) + " in a run at " + std::to_string((*run)[i]));
        return true;
      });
      EXPECT_EQ(seen, run->size()) << c.name;
    }
  }
}

}  // namespace
