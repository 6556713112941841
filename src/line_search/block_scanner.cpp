/*
 * Turns blocks of whole lines into numbered matches for a sink. The matcher's strategy decides
 * whether a scan jumps from one possible match to the next over the whole block or tests each line
 * in turn, and a block search with too many false candidates changes to the second way for good.
 * The line number runs on from block to block, so blocks must come in file order, with a restart
 * before a jump elsewhere. Matcher and sink are held by reference and must outlive the scanner.
 */
#include "line_search/block_scanner.hpp"

#include <cstring>
#include <memory>

#include "line_search/literal_finder.hpp"

namespace line_search {
namespace {

// Candidates that turned out not to match before the block search is given
// up for line-by-line matching (a pattern whose matches run across lines).
constexpr std::uint64_t kFalseCandidateLimit = 1024;

// Null means that the last line has no "\n"; callers then take `end` as its end.
const char* find_nl(const char* p, const char* end) {
  return static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
}

}  // namespace

class BlockScanner::Impl {
 public:
  Impl(LineMatcher& m, MatchSink& s, std::uint64_t first_line)
      : matcher_(m), sink_(s), strategy_(m.strategy()), line_(first_line) {}

  // Only the numbering starts anew: the strategy and the count of false candidates stay as earlier
  // blocks left them.
  void restart(std::uint64_t first_line) { line_ = first_line; }

  // Searches the block (whole lines); false when the sink stopped.
  std::expected<bool, std::string> scan(std::string_view block) {
    if (strategy_ == LineMatcher::Strategy::PerLine) return per_line(block, 0);
    const char* base = block.data();
    const char* end = base + block.size();
    // In the loop `line_` counts the lines before offset `counted`, so newlines are counted only
    // when a line number is needed, and none twice.
    std::size_t pos = 0, counted = 0;
    // A sink that checks its lines itself is handed the lines that hold the
    // pattern's literal, if it has one, or else the block search's.
    const bool checks = sink_.checks_candidates();  // asked again for each block
    const bool by_literal = checks && matcher_.literal_candidates();
    // An ExactBlock search without a literal has nothing left to check, so its lines still go to
    // `on_match`.
    const bool sink_checks = checks && (by_literal || strategy_ == LineMatcher::Strategy::CandidateBlock);
    while (pos < block.size()) {
      std::size_t s;
      if (by_literal) {
        s = matcher_.find_literal(block, pos);
      } else {
        auto found = matcher_.find_in_block(block, pos);
        if (!found) return std::unexpected(found.error());
        s = *found;
      }
      // An empty match at the block's end, such as offset 2 of "a\n", lies on no line.
      if (s == LineMatcher::npos || s >= block.size()) break;
      // `pos` is always a line start, so the line of `s` starts after the
      // last "\n" in [pos, s).
      std::size_t line_start = pos;
      if (s > pos) {
        const void* nl = ::memrchr(base + pos, '\n', s - pos);
        if (nl) line_start = static_cast<std::size_t>(static_cast<const char*>(nl) - base) + 1;
      }
      // In "ab\ncd\n" with `pos` 0 and `s` 4, the line starts at 3, ends at 5 and the next starts
      // at 6.
      const char* nl = find_nl(base + s, end);
      std::size_t line_end = nl ? static_cast<std::size_t>(nl - base) : block.size();
      std::size_t next = nl ? line_end + 1 : block.size();
      bool hit = true;
      if (sink_checks) {
        line_ += count_newlines(base + counted, line_start - counted);
        counted = line_start;
        const auto taken = sink_.on_candidate(block.substr(line_start, next - line_start), line_ + 1);
        if (taken == MatchSink::Candidate::stop) return false;
        // The 1025th false candidate, counted over all blocks, ends the block search. `line_`
        // already stands at `line_start`, where line-by-line matching goes on.
        if (taken == MatchSink::Candidate::no_match && !matcher_.literal_candidates() &&
            ++false_candidates_ > kFalseCandidateLimit) {
          strategy_ = LineMatcher::Strategy::PerLine;
          return per_line(block, line_start);
        }
        pos = next;
        continue;
      }
      if (strategy_ == LineMatcher::Strategy::CandidateBlock) {
        auto ok = matcher_.line_matches(block.substr(line_start, line_end - line_start));
        if (!ok) return std::unexpected(ok.error());
        hit = *ok;
        if (!hit && !matcher_.literal_candidates() && ++false_candidates_ > kFalseCandidateLimit) {
          // Unlike in the sink's branch, `line_` has not caught up with this candidate yet, and
          // `per_line` numbers from it.
          line_ += count_newlines(base + counted, line_start - counted);
          strategy_ = LineMatcher::Strategy::PerLine;
          return per_line(block, line_start);
        }
      }
      if (hit) {
        line_ += count_newlines(base + counted, line_start - counted);
        counted = line_start;
        if (!sink_.on_match(block.substr(line_start, next - line_start), line_ + 1)) return false;
      }
      // Going on behind the whole line reports a line once however many matches it holds, and
      // keeps `pos` at a line start.
      pos = next;
    }
    // Counts the rest of the block too, so that the next one is numbered rightly even if nothing
    // matched here.
    line_ += count_newlines(base + counted, block.size() - counted);
    return true;
  }

 private:
  // `from` must be a line start and `line_` the number of lines before it. Lines are matched
  // without their "\n" but handed to the sink with it.
  std::expected<bool, std::string> per_line(std::string_view block, std::size_t from) {
    const char* base = block.data();
    const char* end = base + block.size();
    const char* p = base + from;
    while (p < end) {
      const char* nl = find_nl(p, end);
      const char* line_end = nl ? nl : end;
      const char* next = nl ? nl + 1 : end;
      auto ok = matcher_.line_matches(std::string_view(p, static_cast<std::size_t>(line_end - p)));
      if (!ok) return std::unexpected(ok.error());
      if (*ok && !sink_.on_match(std::string_view(p, static_cast<std::size_t>(next - p)), line_ + 1)) return false;
      ++line_;
      p = next;
    }
    return true;
  }

  LineMatcher& matcher_;
  MatchSink& sink_;
  LineMatcher::Strategy strategy_;
  std::uint64_t line_ = 0;  // lines before the current position
  std::uint64_t false_candidates_ = 0;
};

BlockScanner::BlockScanner(LineMatcher& matcher, MatchSink& sink, std::uint64_t first_line)
    : impl_(std::make_unique<Impl>(matcher, sink, first_line)) {}
// Defined here because the unique_ptr needs the complete Impl to delete it.
BlockScanner::~BlockScanner() = default;
void BlockScanner::restart(std::uint64_t first_line) { impl_->restart(first_line); }
std::expected<bool, std::string> BlockScanner::scan(std::string_view block) { return impl_->scan(block); }

std::uint64_t count_newlines(const char* p, std::size_t n) { return count_byte(p, n, '\n'); }


}  // namespace line_search
