// Building the suggestion tree.
#include "regex_analysis/discovery/suggest_tree.hpp"

#include <fmt/format.h>

#include "regex_analysis/discovery/cluster_lines.hpp"

namespace regex_analysis::discovery::suggest {

// Each node adds one for itself plus whatever lies below it; an empty list gives 0 and ends the
// recursion.
std::uint64_t count_nodes(const std::vector<SuggestNode>& nodes) {
  std::uint64_t total = 0;
  for (const auto& n : nodes) total += 1 + count_nodes(n.children);
  return total;
}

SuggestSearchesResult build_suggest_tree(const std::vector<std::string>& lines) {
  const std::uint64_t n = lines.size();
  std::uint32_t maxDepth = 4;
  std::uint64_t branches = 24;
  // The thresholds are tested from the largest down, so the first match wins: 12,000 lines give
  // depth 2 with 16 branches, exactly 2,000 give depth 3 with 24, and 1,999 keep the defaults
  // above.
  if (n >= 50'000) maxDepth = 1, branches = 16;
  else if (n >= 10'000) maxDepth = 2, branches = 16;
  else if (n >= 2'000) maxDepth = 3, branches = 24;

  SuggestSearchesResult r;
  r.root.key = "root";
  r.root.depth = 0;
  r.root.summary = "Parent";
  r.root.clusterSize = n;
  // The minimum keeps the end iterator inside a short sample. With 50,000 lines the root holds the
  // first 12,000, while clusterSize and sampledLineCount still report 50,000.
  r.root.sampleLines.assign(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(n, kRootSampleLines)));
  r.root.children = cluster_lines_to_nodes(lines, std::string("root"), 1, branches, maxDepth);
  r.root.patternValid = true;
  // Counts the finished children only, so the number in the first note leaves out the root.
  const std::uint64_t total = count_nodes(r.root.children);
  const std::string depthNote =
      maxDepth == 1
          ? fmt::format("Large sample ({} lines) \u2014 depth limited to 1. Run \"Suggest searches\" on any branch to go deeper.", n)
          : fmt::format("Depth {}, up to {} branches/level.", maxDepth, branches);
  r.notes.push_back(fmt::format("Built {} suggested search node(s).  {}", total, depthNote));
  r.notes.push_back(
      "Numeric tokens normalised before clustering: DataScale:0x1 and DataScale:0x3 \u2192 one cluster with "
      "DataScale:(?P<datascale>0x[0-9a-fA-F]+).");
  r.notes.push_back("Named captures wrap variable fields. Open in Regex Designer to rename or tighten patterns.");
  r.sampledLineCount = n;
  return r;
}

}  // namespace regex_analysis::discovery::suggest
