// Pattern discovery: sample lines grouped by token signature, one proposed
// regular expression per large enough group, ranked by the group's leading
// literals and its score. Lines can be fed one at a time, so a large source
// is read once with memory bounded by the groups, not by the lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "regex_analysis/discovery/pattern_result.hpp"
#include "regex_analysis/discovery/signature.hpp"

namespace regex_analysis::discovery {

inline constexpr std::size_t kMaxExamples = 10;
inline constexpr std::size_t kMaxLineBytes = 4000;

// One group of lines with the same signature, held under the signature's
// encoding (signature_code.hpp).
struct Cluster {
  std::vector<std::string> examples;  // the first kMaxExamples lines
  std::uint64_t count = 0;
};

class PatternDiscoverer {
 public:
  explicit PatternDiscoverer(std::uint64_t max_lines) : max_lines_(max_lines) {}

  // Takes one line (its trailing line terminators removed here); false once
  // max_lines lines have been counted, so the caller can stop reading.
  bool add_line(std::string_view line);
  bool full() const { return counted_ >= max_lines_; }

  // The proposals of the groups of at least `min_cluster_size` lines, ranked
  // and cut to `max_clusters`.
  std::vector<PatternResult> finish(std::uint64_t min_cluster_size, std::uint64_t max_clusters) const;

 private:
  std::uint64_t max_lines_;
  std::uint64_t counted_ = 0;
  std::unordered_map<std::string, Cluster> groups_;
  // The groups in order of first appearance (map nodes do not move).
  std::vector<std::pair<const std::string, Cluster>*> order_;
  std::vector<Token> tokens_;  // reused per line
  std::string code_;
};

std::vector<PatternResult> discover_patterns(std::vector<std::string> lines, std::uint64_t max_lines,
                                             std::uint64_t min_cluster_size, std::uint64_t max_clusters);

}  // namespace regex_analysis::discovery
