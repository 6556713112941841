#include "regex_analysis/engine/root_search.hpp"

#include <fmt/format.h>

#include "file_model/buffer_manager.hpp"
#include "line_search/join_parts.hpp"
#include "line_search/regex_lines.hpp"
#include "line_search/split_search.hpp"
#include "regex_analysis/engine/parent_search.hpp"
#include "regex_analysis/rg_search/search_file_ripgrep.hpp"
#include "regex_analysis/engine/window_filter.hpp"

namespace regex_analysis::executor {

namespace {

// [from, to) of lines counted from 0 for bounds counted from 1.
std::pair<std::uint64_t, std::uint64_t> line_span(std::uint64_t line_count, std::optional<std::uint64_t> first,
                                                  std::optional<std::uint64_t> last) {
  std::uint64_t from = first && *first > 0 ? *first - 1 : 0;
  std::uint64_t to = last ? std::min(*last, line_count) : line_count;
  return {from, to};
}

// The default type over a file on disk without a result cap: the file's
// parts searched at once in line blocks, each in chunks of
// kRootChunkLines lines with the cancel flag read and the chunk message
// sent before each chunk, exactly as the line-by-line scan does (messages
// of later parts are sent in order once their part has ended).
SearchAnswer search_file_parts(std::string_view pattern, const file_model::buffer_manager::BufferManager& file,
                               RunStats& stats, const CancelFlag& cancel, const ProgressFn& progress) {
  if (auto matcher = SingleMatcher::compile(pattern); !matcher) return std::unexpected(matcher.error());
  const auto& index = file.line_index();
  const std::uint64_t count = index.size();
  auto split = line_search::split_file(file.path(), index, 0, count, kRootChunkLines);
  if (!split) return std::unexpected(split.error());

  struct Part {
    Rows rows;
    std::vector<std::string> messages;
    std::uint64_t lines = 0;
    bool cancelled = false;
  };
  std::vector<Part> parts(split->parts.size());
  SearchOutcome out;
  bool stopped = false;
  std::size_t kept = 0;  // parts whose rows are taken
  auto done = line_search::run_split(
      *split,
      [&](std::size_t i, file_model::line_blocks::LineBlocks& chunk) -> std::expected<void, std::string> {
        Part& part = parts[i];
        // Each part its own compiled pattern (its own DFA cache).
        auto rows_of = SingleMatcher::compile(pattern);
        auto lines = line_search::RegexLines::compile(pattern);
        if (!rows_of || !lines) return std::unexpected(!rows_of ? rows_of.error() : lines.error());
        const auto range = split->parts[i];
        for (std::uint64_t start = range.from; start < range.to; start += kRootChunkLines) {
          if (is_cancelled(cancel)) {
            part.cancelled = true;
            return {};
          }
          const std::uint64_t end = std::min(start + kRootChunkLines, count);
          std::string message = fmt::format("Searching root file lines {}-{}", start, end);
          if (i == 0) progress(std::move(message));
          else part.messages.push_back(std::move(message));
          chunk.restart(start, end);
          for (;;) {
            auto b = chunk.next();
            if (!b) return std::unexpected(b.error());
            if (!*b) break;
            std::optional<std::string> row_error;
            auto r = lines->scan(**b, [&](std::uint64_t n, std::string_view text) {
              auto m = rows_of->match_into(text, n, part.rows);
              if (!m) row_error = m.error();
              return m.has_value();
            });
            if (row_error) return std::unexpected(std::move(*row_error));
            if (!r) return std::unexpected(fmt::format("Search error: {}", r.error()));
          }
          part.lines += end - start;
        }
        return {};
      },
      [&](std::size_t i) {
        Part& part = parts[i];
        if (stopped) return;
        for (auto& m : part.messages) progress(std::move(m));
        stats.regexOps += part.lines;
        kept = i + 1;
        // A part that saw the cancel ends the search: later parts' rows
        // would leave a gap.
        if (part.cancelled || is_cancelled(cancel)) stopped = true;
      });
  if (!done) return std::unexpected(done.error());
  std::vector<Rows> rows(kept);
  for (std::size_t i = 0; i < kept; ++i) rows[i] = std::move(parts[i].rows);
  out.rows = line_search::join_parts(rows);
  out.cancelled = stopped;
  return out;
}

}  // namespace

SearchAnswer search_file_buffered(std::string_view pattern, TextBuffer& buffer, RunStats& stats,
                                  const CancelFlag& cancel, const ProgressFn& progress, std::uint64_t result_cap) {
  auto matcher = SingleMatcher::compile(pattern);
  if (!matcher) return std::unexpected(matcher.error());
  LogLineStream stream(buffer);
  const std::uint64_t count = stream.line_count();
  SearchOutcome out;
  Lines chunk;
  for (std::uint64_t start = 0; start < count;) {
    if (is_cancelled(cancel)) {
      out.cancelled = true;
      return out;
    }
    if (result_cap != 0 && out.rows.size() >= result_cap) {
      progress(fmt::format("Result cap ({}) reached — search stopped early", result_cap));
      return out;
    }
    const std::uint64_t end = std::min(start + kRootChunkLines, count);
    progress(fmt::format("Searching root file lines {}-{}", start, end));
    if (auto r = stream.read(start, end, chunk); !r) return std::unexpected(r.error());
    for (const auto& line : chunk) {
      ++stats.regexOps;
      if (result_cap != 0 && out.rows.size() >= result_cap) break;
      if (auto m = matcher->match_into(line.text, line.line_number, out.rows); !m) return std::unexpected(m.error());
    }
    start = end;
  }
  return out;
}

SearchAnswer search_root_file(std::string_view pattern, model::SearchType search_type, TextBuffer& buffer,
                              RunStats& stats, const CancelFlag& cancel, const ProgressFn& progress,
                              std::uint64_t result_cap) {
  if (is_cancelled(cancel)) return SearchOutcome{{}, true};
  const auto file_path = buffer.file_on_disk();
  const auto* file = dynamic_cast<const file_model::buffer_manager::BufferManager*>(&buffer);
  if (search_type != model::SearchType::pcre2) {
    const bool pcre = search_type == model::SearchType::ripGrepPcre2;
    if (file_path) {
      progress(pcre ? "Searching root file with RipGrep+PCRE2..." : "Searching root file with RipGrep...");
      const rg_search::SearchControl control{&cancel, result_cap};
      auto found = file ? rg_search::search_file_split(file_path->string(), pattern, pcre, control, file->line_index())
                   : pcre ? rg_search::search_file_ripgrep_pcre2(file_path->string(), pattern, control)
                          : rg_search::search_file_ripgrep(file_path->string(), pattern, control);
      if (!found) return std::unexpected(found.error());
      stats.regexOps += found->second;
      SearchOutcome out{std::move(found->first), is_cancelled(cancel)};
      if (!out.cancelled && result_cap != 0 && out.rows.size() >= result_cap)
        progress(fmt::format("Result cap ({}) reached — search stopped early", result_cap));
      return out;
    }
    progress(pcre ? "RipGrep+PCRE2 unavailable for in-memory source; falling back to regex scan"
                  : "RipGrep unavailable for in-memory source; falling back to regex scan");
  }
  if (file && file_path && result_cap == 0) return search_file_parts(pattern, *file, stats, cancel, progress);
  return search_file_buffered(pattern, buffer, stats, cancel, progress, result_cap);
}

std::expected<Rows, std::string> load_file_lines_as_results(TextBuffer& buffer, std::optional<std::uint64_t> first_line,
                                                           std::optional<std::uint64_t> last_line) {
  LogLineStream stream(buffer);
  auto [from, to] = line_span(stream.line_count(), first_line, last_line);
  Rows rows;
  if (from >= to) return rows;
  rows.reserve(to - from);
  Lines chunk;
  for (std::uint64_t s = from; s < to; s += kRootChunkLines) {
    if (auto r = stream.read(s, std::min(s + kRootChunkLines, to), chunk); !r) return std::unexpected(r.error());
    for (auto& line : chunk) {
      ResultLine& row = rows.emplace_back();
      row.lineNumber = line.line_number;
      row.displayText = std::move(line.text);
    }
  }
  return rows;
}

SearchAnswer search_log_lines(TextBuffer& buffer, const LogLinesSearch& what, RunStats& stats,
                              const CancelFlag& cancel, const ProgressFn& progress, std::uint64_t result_cap) {
  LogLineStream stream(buffer);
  auto [from, to] = line_span(stream.line_count(), what.first_line, what.last_line);
  if (to < from) to = from;
  Lines chunk;

  // First pass: find the window's bounds without keeping the lines.
  if (what.window) {
    if (auto finder = WindowFinder::make(*what.window, stats)) {
      for (std::uint64_t s = from; s < to && !finder->done(); s += kRootChunkLines) {
        if (auto r = stream.read(s, std::min(s + kRootChunkLines, to), chunk); !r) return std::unexpected(r.error());
        for (const auto& line : chunk) {
          if (finder->done()) break;
          finder->feed(line.text, stats);
        }
      }
      auto b = finder->bounds(to - from);
      if (!b) {
        to = from;
      } else {
        const std::uint64_t base = from;
        from = base + b->first;
        to = base + b->second + 1;
      }
    }
  }

  const std::uint64_t total = to - from;
  if (what.constrained)
    progress(fmt::format("Searching {} constrained lines for node '{}'", total, what.node_id));
  std::optional<RowScanner> compiled;
  if (what.multi) {
    compiled.emplace(MultiMatcher::compile(what.patterns, stats));
  } else {
    auto m = SingleMatcher::compile(what.patterns.empty() ? std::string() : what.patterns.front());
    if (!m) return std::unexpected(m.error());
    compiled.emplace(std::move(*m));
  }
  RowScanner& scanner = *compiled;
  SearchOutcome out;
  if (scanner.empty()) return out;
  RowSearchLoop loop(scanner.is_multi(), total, cancel, progress, result_cap);
  std::uint64_t i = 0;
  for (std::uint64_t s = from; s < to; s += kRootChunkLines) {
    if (auto r = stream.read(s, std::min(s + kRootChunkLines, to), chunk); !r) return std::unexpected(r.error());
    for (const auto& line : chunk) {
      auto step = loop.before(i++, out.rows.size());
      if (step == RowSearchLoop::Step::cancelled) {
        out.cancelled = true;
        return out;
      }
      if (step == RowSearchLoop::Step::capped) return out;
      if (auto m = scanner.match_into(line.text, line.line_number, out.rows, stats); !m)
        return std::unexpected(m.error());
    }
  }
  return out;
}

}  // namespace regex_analysis::executor
