#include "regex_analysis/engine/parent_search.hpp"

#include <atomic>
#include <numeric>
#include <optional>
#include <span>

#include <fmt/format.h>

#include "file_model/split_parts.hpp"

namespace regex_analysis::engine {

RowSearchLoop::Step RowSearchLoop::before(std::uint64_t i, std::size_t rows_so_far) {
  if (is_cancelled(cancel_)) return Step::cancelled;
  if (cap_ != 0 && rows_so_far >= cap_) {
    if (multi_)
      progress_(fmt::format("Result cap ({}) reached at parent index {}/{}", cap_, i, total_));
    else
      progress_(fmt::format("Result cap ({}) reached at parent index {} / {} — search stopped early", cap_, i,
                            total_));
    return Step::capped;
  }
  if (i % 1000 == 0) progress_line(i);
  return Step::go;
}

void RowSearchLoop::progress_line(std::uint64_t i) {
  progress_(multi_ ? fmt::format("Multi-pattern search... {}/{}", i, total_)
                   : fmt::format("Searching parent results... {}/{}", i, total_));
}

std::uint64_t RowSearchLoop::pass(std::uint64_t i, std::uint64_t count) {
  const std::uint64_t end = i + count;
  if (is_cancelled(cancel_)) return 0;
  // A line goes out ahead of each row whose index is a multiple of 1,000;
  // the flag is read again before the row after it.
  for (std::uint64_t at = (i + 999) / 1000 * 1000; at < end; at += 1000) {
    progress_line(at);
    if (at + 1 < end && is_cancelled(cancel_)) return at + 1 - i;
  }
  return count;
}

std::expected<ParentScan, std::string> ParentScan::single(std::string_view pattern, std::uint64_t total,
                                                           const SearchEnv& env) {
  auto m = SingleMatcher::compile(pattern);
  if (!m) return std::unexpected(m.error());
  return ParentScan(RowScanner(std::move(*m)), {std::string(pattern)}, total, env);
}

ParentScan ParentScan::multi(const std::vector<std::string>& patterns, std::uint64_t total, const SearchEnv& env) {
  return ParentScan(RowScanner(MultiMatcher::compile(patterns, env.stats)), patterns, total, env);
}

ParentScan::ParentScan(RowScanner scanner, std::vector<std::string> patterns, std::uint64_t total,
                       const SearchEnv& env)
    : scanner_(std::move(scanner)),
      patterns_(std::move(patterns)),
      cap_(env.result_cap),
      cancel_(env.cancel),
      loop_(scanner_.is_multi(), total, env) {}

void ParentScan::make_with(PieceMaker& maker) {
  if (cap_ != 0) return;
  maker_ = &maker;
  maker.start(file_model::split_parts::thread_count());
}

namespace {

// Below this many rows a page is matched on one thread.
constexpr std::size_t kParallelRows = 8192;
// The fewest rows worth a thread of their own, and the rows of a share: a
// block is cut into shares that the threads take as they come free, so that
// a thread that is held up (a loaded machine) holds up only its share.
constexpr std::size_t kRowsPerThread = 2048;
constexpr std::size_t kRowsPerShare = 2048;
// Rows matched at once before they are taken in order: progress lines and
// the cancel flag are never further apart than this.
constexpr std::size_t kBlockRows = 65'536;

// Reads the rows of a page by position: a list in place, a node's store
// through a reader of its own (one per thread) that reads only the line
// number and text a search needs.
struct ListReader {
  const Rows& rows;
  const ResultLine& operator()(std::size_t i) const { return rows[i]; }
};
ListReader reader_of(const Rows& rows) { return {rows}; }
model::RowTextReader reader_of(const model::NodeRows& rows) { return model::RowTextReader(rows); }

}  // namespace

SearchAnswer ParentScan::scan(const Rows& page, RunStats& stats) { return scan_rows(page, stats); }
SearchAnswer ParentScan::scan(const model::NodeRows& rows, RunStats& stats) { return scan_rows(rows, stats); }

template <class RowList>
SearchAnswer ParentScan::scan_rows(const RowList& page, RunStats& stats) {
  if (scanner_.empty() || stopped_) return SearchOutcome{};
  const std::size_t threads =
      page.size() >= kParallelRows ? std::min(file_model::split_parts::thread_count(), page.size() / kRowsPerThread) : 1;
  if (threads <= 1) return scan_in_order(page, stats);
  SearchOutcome out;
  std::optional<std::string> error;
  for (std::size_t from = 0; from < page.size(); from += kBlockRows)
    if (!scan_block(page, from, std::min(page.size(), from + kBlockRows), threads, stats, out, error)) break;
  found_ += out.rows.size();
  if (error) return std::unexpected(std::move(*error));
  return out;
}

template <class RowList>
SearchAnswer ParentScan::scan_in_order(const RowList& page, RunStats& stats) {
  SearchOutcome out;
  auto read = reader_of(page);
  for (std::size_t i = 0; i < page.size(); ++i) {
    auto step = loop_.before(seen_, found_ + out.rows.size());
    if (step != RowSearchLoop::Step::go) {
      out.cancelled = step == RowSearchLoop::Step::cancelled;
      stopped_ = true;
      break;
    }
    ++seen_;
    const auto& row = read(i);
    if (auto m = scanner_.match_into(row.displayText, row.lineNumber, out.rows, stats); !m) {
      stopped_ = true;
      return std::unexpected(m.error());
    }
  }
  found_ += out.rows.size();
  return out;
}

// One share of a block on thread `thread`, with that thread's scanner.
template <class RowList>
void ParentScan::run_share(const RowList& page, Share& sh, RowScanner& scanner, std::size_t thread) {
  sh.ops.reserve(sh.to - sh.from);
  RunStats counts;
  auto read = reader_of(page);
  for (std::size_t i = sh.from; i < sh.to; ++i) {
    if (is_cancelled(cancel_)) {
      sh.stop = i;
      break;
    }
    const std::size_t had = sh.rows.size();
    const std::uint64_t ops = counts.regexOps;
    const auto& row = read(i);
    auto m = scanner.match_into(row.displayText, row.lineNumber, sh.rows, counts);
    sh.ops.push_back(static_cast<std::uint32_t>(counts.regexOps - ops));
    if (!m) {
      sh.stop = i;
      sh.error = m.error();
      return;
    }
    if (sh.rows.size() > had) sh.at.push_back(i);
  }
  // Rows are made where they were found; those of a share that
  // stopped are the rows it found before the stop.
  if (maker_) sh.made = maker_->make(thread, sh.rows);
}

template <class RowList>
bool ParentScan::scan_block(const RowList& page, std::size_t from, std::size_t to, std::size_t threads,
                            RunStats& stats, SearchOutcome& out, std::optional<std::string>& error) {
  threads = std::max<std::size_t>(1, std::min(threads, (to - from) / kRowsPerThread));
  while (more_.size() + 1 < threads) {
    RunStats unused;  // the compile warnings are the first scanner's
    if (scanner_.is_multi()) {
      more_.emplace_back(MultiMatcher::compile(patterns_, unused));
    } else {
      auto m = SingleMatcher::compile(patterns_.front());
      if (!m) {
        threads = more_.size() + 1;
        break;
      }
      more_.emplace_back(std::move(*m));
    }
  }
  // The shares are kept from block to block, so their lists keep their room.
  // Their count is a multiple of the threads, so that no thread is left with
  // a last share while the others wait for it.
  const std::size_t wanted = std::max(threads, (to - from + kRowsPerShare - 1) / kRowsPerShare);
  const std::size_t count = (wanted + threads - 1) / threads * threads;
  if (shares_.size() < count) shares_.resize(count);
  const std::span<Share> shares(shares_.data(), count);
  const std::size_t per = (to - from + count - 1) / count;
  for (std::size_t k = 0; k < count; ++k) {
    Share& sh = shares[k];
    sh.from = std::min(to, from + k * per);
    sh.to = std::min(to, sh.from + per);
    sh.rows.clear();
    sh.at.clear();
    sh.ops.clear();
    sh.stop = SIZE_MAX;
    sh.error.reset();
    sh.made.reset();
  }
  // Thread k matches with its own scanner and makes rows as maker thread k,
  // whichever shares it takes.
  std::atomic<std::size_t> next{0};
  file_model::split_parts::run_parts(
      threads,
      [&](std::size_t k) {
        RowScanner& scanner = k == 0 ? scanner_ : more_[k - 1];
        for (std::size_t s; (s = next.fetch_add(1, std::memory_order_relaxed)) < count;) run_share(page, shares[s], scanner, k);
      },
      [](std::size_t) {});

  // The rows in page order, through the same bookkeeping as one thread.
  for (Share& sh : shares) {
    if (cap_ == 0 && sh.stop == SIZE_MAX) {
      // Without a cap, a share that ran to its end is taken whole, up to a
      // cancel.
      const std::size_t passed = loop_.pass(seen_, sh.to - sh.from);
      seen_ += passed;
      const auto ops = sh.ops.begin();
      stats.regexOps += std::accumulate(ops, ops + static_cast<std::ptrdiff_t>(passed), std::uint64_t{0});
      if (sh.made) {
        out.made.push_back(std::move(*sh.made));
      } else {
        for (std::size_t k = 0; k < sh.at.size() && sh.at[k] < sh.from + passed; ++k)
          out.rows.push_back(std::move(sh.rows[k]));
      }
      if (passed < sh.to - sh.from) {
        out.cancelled = true;
        stopped_ = true;
        return false;
      }
      continue;
    }
    std::size_t next = 0;  // the next of this share's rows to take
    for (std::size_t i = sh.from; i < sh.to; ++i) {
      auto step = loop_.before(seen_, found_ + out.rows.size());
      if (step == RowSearchLoop::Step::go && i == sh.stop && !sh.error) step = RowSearchLoop::Step::cancelled;
      if (step != RowSearchLoop::Step::go) {
        out.cancelled = step == RowSearchLoop::Step::cancelled;
        stopped_ = true;
        if (sh.made) out.made.push_back(std::move(*sh.made));
        return false;
      }
      ++seen_;
      stats.regexOps += sh.ops[i - sh.from];
      if (i == sh.stop) {
        stopped_ = true;
        error = std::move(sh.error);
        return false;
      }
      if (next < sh.at.size() && sh.at[next] == i) {
        if (!sh.made) out.rows.push_back(std::move(sh.rows[next]));
        ++next;
      }
    }
    if (sh.made) out.made.push_back(std::move(*sh.made));
  }
  return true;
}

SearchAnswer search_results(std::string_view pattern, const Rows& parent_rows, const SearchEnv& env) {
  auto scan = ParentScan::single(pattern, parent_rows.size(), env);
  if (!scan) return std::unexpected(scan.error());
  return scan->scan(parent_rows, env.stats);
}

SearchAnswer search_results_multi(const std::vector<std::string>& patterns, const Rows& parent_rows,
                                  const SearchEnv& env) {
  auto scan = ParentScan::multi(patterns, parent_rows.size(), env);
  return scan.scan(parent_rows, env.stats);
}

SearchAnswer search_stored_results(std::string_view pattern, const model::NodeRows& parent_rows, const SearchEnv& env,
                                   PieceMaker* maker) {
  auto scan = ParentScan::single(pattern, parent_rows.size(), env);
  if (!scan) return std::unexpected(scan.error());
  if (maker) scan->make_with(*maker);
  return scan->scan(parent_rows, env.stats);
}

SearchAnswer search_stored_results_multi(const std::vector<std::string>& patterns, const model::NodeRows& parent_rows,
                                         const SearchEnv& env) {
  auto scan = ParentScan::multi(patterns, parent_rows.size(), env);
  return scan.scan(parent_rows, env.stats);
}

}  // namespace regex_analysis::engine
