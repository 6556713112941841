#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "file_model/line_scan.hpp"
#include "file_model/split_parts.hpp"
#include "line_search/engine_matchers.hpp"
#include "line_search/piece_search.hpp"

namespace {

namespace split_parts = file_model::split_parts;
using file_model::line_blocks::Block;

// A file of numbered lines (every seventh holding "hit"), indexed, split
// into many small pieces.
struct Log {
  std::filesystem::path file;
  std::vector<std::string> lines;
  file_model::line_index::LineIndex index;

  explicit Log(std::size_t n, std::string head = "") {
    static int counter = 0;
    file = std::filesystem::temp_directory_path() /
           ("sablemoor-pieces-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".log");
    std::ofstream out(file, std::ios::binary);
    for (std::size_t i = 0; i < n; ++i) {
      lines.push_back((i == 0 ? head : "") + "line " + std::to_string(i) + (i % 7 == 3 ? " hit" : ""));
      out << lines.back() << (i + 1 < n ? "\n" : "");
    }
    out.close();
    auto scanned = file_model::line_scan::scan_file(file, [](const file_model::line_scan::Progress&) {});
    if (scanned) index = std::move(*scanned);
    split_parts::set_min_part_bytes(256);
  }
  ~Log() {
    split_parts::set_min_part_bytes(split_parts::kMinPartBytes);
    std::filesystem::remove(file);
  }
  line_search::PieceSearch search() const {
    auto plan = line_search::plan_pieces(file, index, 0, index.size(), 0);
    EXPECT_TRUE(plan.has_value());
    line_search::PieceSearch s{std::move(*plan)};
    s.ahead = line_search::default_ahead(s.plan);
    return s;
  }
};

// What the searchers of one run saw, piece by piece.
struct Seen {
  std::mutex mu;
  std::multiset<std::size_t> made;  // workers whose searcher was made
  std::vector<std::vector<std::string>> lines;
  std::vector<int> ends;
};

// Keeps every line of a piece; `skip` pieces are left unsearched and
// `fail` pieces fail at their end.
class Recorder final : public line_search::PieceSearcher {
 public:
  Recorder(Seen& seen, std::set<std::size_t> skip, std::set<std::size_t> fail)
      : seen_(seen), skip_(std::move(skip)), fail_(std::move(fail)) {}
  bool begin(std::size_t piece, const split_parts::LineRange&) override {
    piece_ = piece;
    return !skip_.contains(piece);
  }
  std::expected<bool, std::string> block(const Block& b) override {
    std::lock_guard lock(seen_.mu);
    file_model::line_blocks::for_each_line(b, [&](std::uint64_t, std::string_view raw) {
      seen_.lines[piece_].emplace_back(raw);
      return true;
    });
    return true;
  }
  std::expected<void, std::string> end(std::size_t piece) override {
    std::lock_guard lock(seen_.mu);
    ++seen_.ends[piece];
    if (fail_.contains(piece)) return std::unexpected("failed at " + std::to_string(piece));
    return {};
  }

 private:
  Seen& seen_;
  std::size_t piece_ = 0;
  std::set<std::size_t> skip_, fail_;
};

// Every worker makes its searcher once, before its first piece; every
// piece's lines reach its searcher, in order, and are taken in file order.
// A piece whose begin declines is neither searched nor ended.
TEST(PieceSearch, EachWorkerSearchesItsPiecesWithItsOwnSearcher) {
  Log log(3000);
  const auto search = log.search();
  const std::size_t n = search.plan.pieces.size();
  ASSERT_GT(n, 40u);
  Seen seen;
  seen.lines.assign(n, {});
  seen.ends.assign(n, 0);
  std::vector<std::size_t> taken;
  auto done = line_search::search_pieces(
      search,
      [&](std::size_t w) -> std::expected<std::unique_ptr<line_search::PieceSearcher>, std::string> {
        std::lock_guard lock(seen.mu);
        seen.made.insert(w);
        return std::make_unique<Recorder>(seen, std::set<std::size_t>{5, 6}, std::set<std::size_t>{});
      },
      [&](std::size_t i) {
        taken.push_back(i);
        return true;
      });
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(taken.size(), n);
  for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], i);
  EXPECT_LE(seen.made.size(), search.plan.workers);
  EXPECT_EQ(std::set<std::size_t>(seen.made.begin(), seen.made.end()).size(), seen.made.size()) << "made twice";
  std::vector<std::string> all;
  for (std::size_t i = 0; i < n; ++i) {
    const bool skipped = i == 5 || i == 6;
    EXPECT_EQ(seen.ends[i], skipped ? 0 : 1) << i;
    if (skipped) {
      EXPECT_TRUE(seen.lines[i].empty()) << i;
    }
    const auto& range = search.plan.pieces[i];
    if (!skipped) {
      EXPECT_EQ(seen.lines[i].size(), range.to - range.from) << i;
    }
    all.insert(all.end(), seen.lines[i].begin(), seen.lines[i].end());
  }
  std::vector<std::string> want;
  for (std::size_t i = 0; i < log.lines.size(); ++i) {
    const bool in_skipped = i >= search.plan.pieces[5].from && i < search.plan.pieces[6].to;
    if (!in_skipped) want.push_back(log.lines[i]);
  }
  EXPECT_EQ(all, want);
}

// The answer is the first failure in file order, whether a searcher's or
// a maker's, and nothing after it is taken.
TEST(PieceSearch, TheFirstFailureInFileOrderIsTheAnswer) {
  Log log(3000);
  const auto search = log.search();
  Seen seen;
  seen.lines.assign(search.plan.pieces.size(), {});
  seen.ends.assign(search.plan.pieces.size(), 0);
  std::size_t taken = 0;
  auto done = line_search::search_pieces(
      search,
      [&](std::size_t) -> std::expected<std::unique_ptr<line_search::PieceSearcher>, std::string> {
        return std::make_unique<Recorder>(seen, std::set<std::size_t>{}, std::set<std::size_t>{30, 12});
      },
      [&](std::size_t) {
        ++taken;
        return true;
      });
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error(), "failed at 12");
  EXPECT_EQ(taken, 12u);

  auto refused = line_search::search_pieces(
      search,
      [&](std::size_t) -> std::expected<std::unique_ptr<line_search::PieceSearcher>, std::string> {
        return std::unexpected(std::string("no matcher"));
      },
      [&](std::size_t) { return true; });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "no matcher");
}

// Takes the matching lines of one worker: (line number, line) per piece.
class Lines final : public line_search::MatchSink {
 public:
  bool on_match(std::string_view line, std::uint64_t n) override {
    found.emplace_back(n, std::string(line));
    return true;
  }
  void on_block(std::uint64_t bytes_before) override { firsts += bytes_before == 0; }
  std::vector<std::pair<std::uint64_t, std::string>> found;
  std::size_t firsts = 0;  // blocks told that nothing came before them
};

// The scan of raw lines numbers each line from its place in the file,
// whichever piece it is in, hands lines on with their terminators, tells
// the sink where each piece begins, and strips a UTF-8 byte-order mark of
// line 0 only when asked to.
TEST(ScanSearcher, LinesKeepTheirFileNumbersAndTheMarkGoesOnlyWhenAsked) {
  for (bool strip : {true, false}) {
    Log log(3000, "\xEF\xBB\xBF");
    const auto search = log.search();
    struct Worker {
      std::unique_ptr<line_search::BuiltinLineMatcher> matcher;
      Lines sink;
      std::unique_ptr<line_search::ScanSearcher> scan;
    };
    std::vector<Worker> workers(search.plan.workers);
    std::vector<std::vector<std::pair<std::uint64_t, std::string>>> pieces(search.plan.pieces.size());
    std::vector<std::size_t> worker_of(search.plan.pieces.size());
    // The searcher of each worker, keeping the worker's matches per piece.
    class Keeping final : public line_search::PieceSearcher {
     public:
      Keeping(Worker& w, std::vector<std::vector<std::pair<std::uint64_t, std::string>>>& pieces)
          : w_(w), pieces_(pieces) {}
      bool begin(std::size_t i, const split_parts::LineRange& r) override { return w_.scan->begin(i, r); }
      std::expected<bool, std::string> block(const Block& b) override { return w_.scan->block(b); }
      std::expected<void, std::string> end(std::size_t i) override {
        pieces_[i] = std::move(w_.sink.found);
        w_.sink.found.clear();
        return {};
      }

     private:
      Worker& w_;
      std::vector<std::vector<std::pair<std::uint64_t, std::string>>>& pieces_;
    };
    auto done = line_search::search_pieces(
        search,
        [&](std::size_t w) -> std::expected<std::unique_ptr<line_search::PieceSearcher>, std::string> {
          auto m = line_search::BuiltinLineMatcher::build("^line 0$|hit$");
          if (!m) return std::unexpected(m.error());
          workers[w].matcher = std::move(*m);
          workers[w].scan = std::make_unique<line_search::ScanSearcher>(*workers[w].matcher, workers[w].sink, strip);
          return std::make_unique<Keeping>(workers[w], pieces);
        },
        [](std::size_t) { return true; });
    ASSERT_TRUE(done.has_value()) << done.error();
    std::vector<std::pair<std::uint64_t, std::string>> all, want;
    for (auto& p : pieces) all.insert(all.end(), p.begin(), p.end());
    if (strip) want.emplace_back(1, "line 0\n");
    for (std::size_t i = 3; i < log.lines.size(); i += 7)
      want.emplace_back(i + 1, log.lines[i] + (i + 1 < log.lines.size() ? "\n" : ""));
    EXPECT_EQ(all, want) << strip;
    std::size_t firsts = 0;
    for (auto& w : workers) firsts += w.sink.firsts;
    EXPECT_EQ(firsts, search.plan.pieces.size());
  }
}

}  // namespace

// A plan in order cuts its lines every so many lines from its first, for
// one worker.
TEST(PieceSearch, APlanInOrderCutsItsLinesEverySoManyFromItsFirst) {
  auto plan = line_search::plan_in_order({}, nullptr, 3, 12, 3);
  ASSERT_EQ(plan.pieces.size(), 3u);
  EXPECT_EQ(plan.workers, 1u);
  EXPECT_EQ(plan.pieces[0].from, 3u);
  EXPECT_EQ(plan.pieces[2].to, 12u);
  // Pieces of 4 lines from 3: [3,7) [7,11) [11,14).
  plan = line_search::plan_in_order({}, nullptr, 3, 14, 4);
  ASSERT_EQ(plan.pieces.size(), 3u);
  EXPECT_EQ(plan.pieces[1].from, 7u);
  EXPECT_EQ(plan.pieces[2].from, 11u);
  EXPECT_EQ(plan.pieces[2].to, 14u);
}
