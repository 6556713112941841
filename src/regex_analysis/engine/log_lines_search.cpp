#include "regex_analysis/engine/log_lines_search.hpp"

#include <fmt/format.h>

#include <optional>
#include <tuple>

#include "regex_analysis/engine/collected_rows.hpp"
#include "regex_analysis/engine/line_text_pieces.hpp"
#include "regex_analysis/engine/log_line_stream.hpp"
#include "regex_analysis/engine/parent_search.hpp"
#include "regex_analysis/engine/window_filter.hpp"

namespace regex_analysis::engine {

namespace {

// [from, to) of lines counted from 0 for bounds counted from 1.
std::pair<std::uint64_t, std::uint64_t> line_span(std::uint64_t line_count, std::optional<std::uint64_t> first,
                                                  std::optional<std::uint64_t> last) {
  std::uint64_t from = first && *first > 0 ? *first - 1 : 0;
  std::uint64_t to = last ? std::min(*last, line_count) : line_count;
  return {from, to};
}

// The lines of [span.first, span.second) that the window keeps, found in a
// first pass that keeps no line.
class WindowPass final : public TextSearcher {
 public:
  WindowPass(WindowFinder& finder, RunStats& stats) : finder_(finder), stats_(stats) {}

 protected:
  std::expected<bool, std::string> text(std::uint64_t, std::string_view text) override {
    if (finder_.done()) return false;
    if (auto fed = finder_.feed(text, stats_); !fed) return std::unexpected(fed.error());
    return !finder_.done();
  }

 private:
  WindowFinder& finder_;
  RunStats& stats_;
};

std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> window_span(
    TextBuffer& buffer, const model::NodeWindow& window, std::pair<std::uint64_t, std::uint64_t> span,
    RunStats& stats) {
  const auto [from, to] = span;
  auto finder = WindowFinder::make(window, stats);
  if (!finder) return span;
  WindowPass pass(*finder, stats);
  auto read = search_lines_in_order(buffer, from, to, kRootChunkLines, pass,
                                    [&](std::size_t) { return !finder->done(); });
  if (!read) return std::unexpected(read.error());
  auto b = finder->bounds(to - from);
  if (!b) return std::pair{from, from};
  return std::pair{from + b->first, from + b->second + 1};
}

// The default type line by line under a result cap (or over a buffer that
// is not an indexed file): a chunk of kRootChunkLines lines per piece, each
// begun with its chunk message once the cancel flag and the cap let it.
class CappedSearcher final : public TextSearcher {
 public:
  CappedSearcher(SingleMatcher& matcher, const SearchEnv& env) : matcher_(matcher), env_(env) {}

  bool begin(std::size_t, const file_model::split_parts::LineRange& range) override {
    if (is_cancelled(env_.cancel)) {
      stop_ = true;
      return false;
    }
    if (env_.result_cap != 0 && found_ >= env_.result_cap) {
      env_.progress(fmt::format("Result cap ({}) reached — search stopped early", env_.result_cap));
      stop_ = true;
      capped_ = true;
      return false;
    }
    env_.progress(fmt::format("Searching root file lines {}-{}", range.from, range.to));
    return true;
  }
  // The piece's rows to the sink; false when the search ends here.
  bool hand_on(const RowSink& sink) {
    if (stop_) return false;
    found_ += rows_.size();
    if (!sink(std::move(rows_))) {
      stop_ = true;
      return false;
    }
    rows_ = Rows();
    return true;
  }
  // Whether the cancel flag or the sink stopped the search.
  bool ended() const { return stop_ && !capped_; }

 protected:
  std::expected<bool, std::string> text(std::uint64_t n, std::string_view text) override {
    ++env_.stats.regexOps;
    if (env_.result_cap != 0 && found_ + rows_.size() >= env_.result_cap) return false;
    if (auto m = matcher_.match_into(text, n, rows_); !m) return std::unexpected(m.error());
    return true;
  }

 private:
  SingleMatcher& matcher_;
  const SearchEnv& env_;
  Rows rows_;               // the piece's rows
  std::uint64_t found_ = 0;  // rows handed on
  bool stop_ = false, capped_ = false;
};

// A range, a window or several patterns over the log's lines, row by row
// as over rows loaded from them: the row loop's cancel, cap and progress
// run across the pieces, whose rows are handed on one piece at a time.
class LogLinesSearcher final : public TextSearcher {
 public:
  LogLinesSearcher(RowScanner& scanner, std::uint64_t total, const SearchEnv& env)
      : scanner_(scanner), loop_(scanner.is_multi(), total, env), stats_(env.stats) {}

  // The piece's rows to the sink; false when the search ends here.
  bool hand_on(const RowSink& sink) {
    found_ += rows_.size();
    const bool sunk = rows_.empty() || sink(std::move(rows_));
    rows_ = Rows();
    if (step_ != RowSearchLoop::Step::go) {
      ended_ = !sunk || step_ == RowSearchLoop::Step::cancelled;
      return false;
    }
    if (sunk) return true;
    ended_ = true;
    return false;
  }
  bool ended() const { return ended_; }

 protected:
  std::expected<bool, std::string> text(std::uint64_t n, std::string_view text) override {
    step_ = loop_.before(i_++, found_ + rows_.size());
    if (step_ != RowSearchLoop::Step::go) return false;
    if (auto m = scanner_.match_into(text, n, rows_, stats_); !m) return std::unexpected(m.error());
    return true;
  }

 private:
  RowScanner& scanner_;
  RowSearchLoop loop_;
  RunStats& stats_;
  Rows rows_;                // the piece's rows
  std::uint64_t i_ = 0;      // lines searched
  std::uint64_t found_ = 0;  // rows handed on
  RowSearchLoop::Step step_ = RowSearchLoop::Step::go;
  bool ended_ = false;
};

}  // namespace

SinkAnswer search_file_buffered_into(std::string_view pattern, TextBuffer& buffer, const SearchEnv& env,
                                     const RowSink& sink) {
  auto matcher = SingleMatcher::compile(pattern);
  if (!matcher) return std::unexpected(matcher.error());
  const std::uint64_t count = buffer.metadata().line_count;
  CappedSearcher searcher(*matcher, env);
  const auto take = [&](std::size_t) { return searcher.hand_on(sink); };
  if (auto r = search_lines_in_order(buffer, 0, count, kRootChunkLines, searcher, take); !r)
    return std::unexpected(r.error());
  return searcher.ended();
}

SearchAnswer search_file_buffered(std::string_view pattern, TextBuffer& buffer, const SearchEnv& env) {
  Collected all;
  return all.answer(search_file_buffered_into(pattern, buffer, env, all.sink()));
}

std::expected<Rows, std::string> load_file_lines_as_results(TextBuffer& buffer, std::optional<std::uint64_t> first_line,
                                                           std::optional<std::uint64_t> last_line) {
  LogLineStream stream(buffer);
  auto [from, to] = line_span(stream.line_count(), first_line, last_line);
  Rows rows;
  if (from >= to) return rows;
  rows.reserve(to - from);
  Lines chunk;
  auto read = stream.each_chunk(from, to, kRootChunkLines, chunk, [&](Lines& lines) {
    for (auto& line : lines) {
      ResultLine& row = rows.emplace_back();
      row.lineNumber = line.line_number;
      row.displayText = std::move(line.text);
    }
    return true;
  });
  if (!read) return std::unexpected(read.error());
  return rows;
}

SinkAnswer search_log_lines_into(TextBuffer& buffer, const LogLinesSearch& what, const SearchEnv& env,
                                 const RowSink& sink) {
  auto [from, to] = line_span(buffer.metadata().line_count, what.first_line, what.last_line);
  if (to < from) to = from;
  if (what.window) {
    auto kept = window_span(buffer, *what.window, {from, to}, env.stats);
    if (!kept) return std::unexpected(kept.error());
    std::tie(from, to) = *kept;
  }

  const std::uint64_t total = to - from;
  if (what.constrained)
    env.progress(fmt::format("Searching {} constrained lines for node '{}'", total, what.node_id));
  std::optional<RowScanner> compiled;
  if (what.multi) {
    compiled.emplace(MultiMatcher::compile(what.patterns, env.stats));
  } else {
    auto m = SingleMatcher::compile(what.patterns.empty() ? std::string() : what.patterns.front());
    if (!m) return std::unexpected(m.error());
    compiled.emplace(std::move(*m));
  }
  RowScanner& scanner = *compiled;
  if (scanner.empty()) return false;
  LogLinesSearcher searcher(scanner, total, env);
  const auto take = [&](std::size_t) { return searcher.hand_on(sink); };
  if (auto r = search_lines_in_order(buffer, from, to, kRootChunkLines, searcher, take); !r)
    return std::unexpected(r.error());
  return searcher.ended();
}

SearchAnswer search_log_lines(TextBuffer& buffer, const LogLinesSearch& what, const SearchEnv& env) {
  Collected all;
  return all.answer(search_log_lines_into(buffer, what, env, all.sink()));
}

}  // namespace regex_analysis::engine
