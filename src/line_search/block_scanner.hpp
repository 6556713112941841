// The searcher of blocks of whole lines: finds the matching lines of each
// block with a `LineMatcher` (candidates over the whole block, line ends
// looked for only around them), counts line numbers (first line 1) and
// hands each matching line to a sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "line_search/line_matcher.hpp"

namespace line_search {

class MatchSink {
 public:
  virtual ~MatchSink() = default;
  // One matching line with its terminator (if it has one); false stops.
  virtual bool on_match(std::string_view line, std::uint64_t line_number) = 0;
  // Asked once per block; false stops the search (a cancel, a cap).
  virtual bool keep_going() { return true; }
  // Told before each block how many bytes the blocks before it held.
  virtual void on_block(std::uint64_t /*bytes_before*/) {}
  // True when the sink matches each line it takes anyway (for its groups):
  // the candidate lines of a block search then go to `on_candidate`
  // unchecked, one match of each line less. Asked before each block.
  virtual bool checks_candidates() const { return false; }
  enum class Candidate { no_match, taken, stop };
  // A candidate line with its terminator: whether it matched and was
  // taken, did not match, or stopped the search.
  virtual Candidate on_candidate(std::string_view /*line*/, std::uint64_t /*line_number*/) {
    return Candidate::stop;
  }
};

// The size of the searcher's reads and of its line buffer until a longer
// line comes: large reads cost fewer calls, and a block still stays in the
// processor's second-level cache while it is searched.
inline constexpr std::size_t kSearchBlockBytes = std::size_t{1} << 19;

// Number of "\n" bytes in the range.
std::uint64_t count_newlines(const char* p, std::size_t n);

// Searches blocks of whole lines (each ending in "\n" but perhaps the
// last of the file) one after another, the first line numbered
// `first_line` + 1; a searcher of one part of a file starts there.
class BlockScanner {
 public:
  BlockScanner(LineMatcher& matcher, MatchSink& sink, std::uint64_t first_line);
  ~BlockScanner();
  // The next block scanned starts at line `first_line` + 1.
  void restart(std::uint64_t first_line);
  // False when the sink stopped the search.
  std::expected<bool, std::string> scan(std::string_view block);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace line_search
