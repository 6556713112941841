// Split position, clusters, nodes and their merging.
#include "regex_analysis/discovery/cluster_lines.hpp"

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "regex/regex.hpp"
#include "regex_analysis/discovery/normalise.hpp"
#include "regex_analysis/discovery/positional_pattern.hpp"

namespace regex_analysis::discovery::suggest {

namespace {

// Shared by the whole process and never reset, so node keys stay distinct across calls, levels and
// threads, but the same lines get different keys on a second run.
std::atomic<std::uint64_t> g_key_serial{1};

// Token positions from 32 on take no part in finding or scoring the split.
constexpr std::size_t kMaxCompared = 32;
constexpr std::size_t kCandidates = 7;

// Mostly references to the arguments and locals of one cluster_lines_to_nodes call; it must not
// outlive that call.
struct Call {
  const std::vector<std::string>& lines;
  const std::vector<std::vector<std::string>>& norm;
  std::uint64_t n;
  const std::optional<std::string>& parentKey;
  std::uint32_t depth;
  std::uint64_t maxBranches;
  std::uint32_t maxDepth;
  std::uint64_t m;
};

// The marker is static because callers keep references and string views to the result. Lines too
// short for position p all answer the marker and so form one cluster.
const std::string& token_at(const std::vector<std::string>& line, std::size_t p) {
  static const std::string shortMarker = kShortMarker;
  return p < line.size() ? line[p] : shortMarker;
}

// Example with m = 2 and counts 5, 4, 1 over 10 lines: g = 2 gives 50, the spread 12 * 5 / 10 = 6,
// the single token -4, and J = 0.3 adds 18, in all 70, or 190 when p is F.
double split_score(const std::vector<std::vector<std::string>>& norm, std::size_t p, std::uint64_t m, std::size_t F) {
  std::unordered_map<std::string_view, std::uint64_t> counts;
  for (const auto& line : norm) ++counts[token_at(line, p)];
  const double n = static_cast<double>(norm.size());
  const std::uint64_t t = counts.size();
  std::uint64_t K = 0, g = 0, o = 0, h = 0;
  for (const auto& [_, c] : counts) {
    K = std::max(K, c);
    // The tests overlap on purpose of the sum: with m = 2 a token seen twice counts in both g and
    // o and brings 33.
    if (c >= m) ++g;
    if (c == 2) ++o;
    if (c == 1) ++h;
  }
  const double J = static_cast<double>(t) / n;
  double score = 0.0;
  score += 25.0 * static_cast<double>(g);
  score += 8.0 * static_cast<double>(o);
  score += t >= 2 ? 12.0 * (n - static_cast<double>(K)) / n : 0.0;
  score += -4.0 * static_cast<double>(h);
  score += t == 1 ? -80.0 : 0.0;
  if (J > 0.85) score += -90.0;
  else if (J > 0.65) score += -45.0;
  else if (J >= 0.02 && J <= 0.45 && g >= 2) score += 18.0;
  score += (t >= 2 && g == 0 && o == 0) ? -25.0 : 0.0;
  // A later position wins only if its other terms lead those of F by more than 120.
  score += p == F ? 120.0 : 0.0;
  return score;
}

std::optional<SuggestNode> build_cluster_node(const Call& call, const std::string& token,
                                              const std::vector<std::size_t>& indices) {
  std::vector<std::string> lines;
  lines.reserve(indices.size());
  for (std::size_t i : indices) lines.push_back(call.lines[i]);
  auto built = build_positional_pattern(lines);
  if (!built) return std::nullopt;
  SuggestNode node;
  // A pattern that fails to compile still yields a node, without samples. One that compiles is
  // tried on the cluster's lines, and only matching lines become samples.
  auto re = regex::Regex::compile(built->first);
  if (re) {
    node.patternValid = true;
    bool any = false;
    for (const auto& l : lines) {
      if (!re->is_match(l)) continue;
      any = true;
      if (node.sampleLines.size() < kNodeSampleLines) node.sampleLines.push_back(l);
    }
    if (!any) node.patternWarn = kNoMatchWarning;
  }
  node.key = "sug-" + std::to_string(g_key_serial.fetch_add(1));
  node.parentKey = call.parentKey;
  node.depth = call.depth;
  node.summary = std::move(built->second);
  node.searchPattern = std::move(built->first);
  node.clusterKey = token;
  const std::uint64_t c = indices.size();
  node.clusterSize = c;
  // Requiring c < n makes each level work on fewer lines than its parent. The size floor is 8 for
  // m = 2 and 200 for m = 100.
  if (c < call.n && call.depth < call.maxDepth && c >= std::max<std::uint64_t>(8, 2 * call.m))
    node.children = cluster_lines_to_nodes(lines, node.key, call.depth + 1, call.maxBranches, call.maxDepth);
  return node;
}

}  // namespace

std::uint64_t min_cluster_size(std::uint64_t n) {
  if (n <= 1) return 1;
  if (n < 2400) return 2;
  // The steps join without a jump: 2400 lines give 3, 95999 give 119, and from 96000 on the result
  // stays 120.
  if (n < 96000) return n / 800;
  return 120;
}

std::vector<SuggestNode> cluster_lines_to_nodes(const std::vector<std::string>& lines,
                                                std::optional<std::string> parentKey, std::uint32_t depth,
                                                std::uint64_t maxBranches, std::uint32_t maxDepth) {
  const std::uint64_t n = lines.size();
  if (n == 0) return {};
  std::vector<std::vector<std::string>> norm;
  norm.reserve(lines.size());
  std::size_t L = 0;
  for (const auto& l : lines) {
    std::vector<std::string> toks;
    for (std::string_view t : split_tokens(l)) toks.push_back(normalise_token(t));
    L = std::max(L, toks.size());
    norm.push_back(std::move(toks));
  }
  const std::uint64_t m = min_cluster_size(n);
  if (L == 0 || n == 1) return {};
  const std::size_t pEnd = std::min(L, kMaxCompared);
  // F is the first position where the lines disagree. Length counts too: tokens [x, y] and [x, y,
  // z] differ at position 2, where the first answers the marker.
  std::optional<std::size_t> F;
  for (std::size_t p = 0; p < pEnd && !F; ++p) {
    const std::string& first = token_at(norm.front(), p);
    for (const auto& line : norm)
      if (token_at(line, p) != first) {
        F = p;
        break;
      }
  }
  if (!F) return {};
  std::size_t split = *F;
  double best = 0.0;
  const std::size_t candEnd = std::min({*F + kCandidates, L, kMaxCompared});
  for (std::size_t p = *F; p < candEnd; ++p) {
    const double s = split_score(norm, p, m, *F);
    // F always seeds the best score, so negative scores work; the strict comparison keeps the
    // earliest position on a tie.
    if (p == *F || s > best) {
      best = s;
      split = p;
    }
  }
  // Clusters in order of first appearance, then largest first (stable).
  std::vector<std::pair<std::string, std::vector<std::size_t>>> clusters;
  // The keys view strings in norm or the static marker, not those in clusters, which move when
  // that vector grows. The stored indices hold only until the sort below.
  std::unordered_map<std::string_view, std::size_t> at;
  for (std::size_t i = 0; i < norm.size(); ++i) {
    const std::string& tok = token_at(norm[i], split);
    auto it = at.find(tok);
    if (it == at.end()) {
      clusters.emplace_back(tok, std::vector<std::size_t>{});
      it = at.emplace(std::string_view(token_at(norm[i], split)), clusters.size() - 1).first;
    }
    clusters[it->second].second.push_back(i);
  }
  std::stable_sort(clusters.begin(), clusters.end(),
                   [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
  const Call call{lines, norm, n, parentKey, depth, maxBranches, maxDepth, m};
  std::vector<SuggestNode> nodes;
  for (const auto& [tok, idx] : clusters) {
    if (nodes.size() >= maxBranches) break;
    // Clusters below m are still tried while no node exists, so a sample of small groups yields
    // something.
    const bool big = idx.size() >= m || nodes.empty();
    const bool several = idx.size() >= 2 || clusters.size() == 1;
    if (!(big && several)) continue;
    if (auto node = build_cluster_node(call, tok, idx)) nodes.push_back(std::move(*node));
  }
  // Reached, for example, when every line has its own token at the split; single-line clusters
  // then become nodes, up to maxBranches.
  if (nodes.empty()) {
    for (const auto& [tok, idx] : clusters) {
      if (nodes.size() >= maxBranches) break;
      if (auto node = build_cluster_node(call, tok, idx)) nodes.push_back(std::move(*node));
    }
  }
  // Different tokens can lead to the same pattern. The earlier node keeps its key and children,
  // and a later one adds its size and samples. The list is not sorted again: sizes 10, 6, 5 with
  // the last two merged come out as 10, 11.
  std::vector<SuggestNode> kept;
  for (auto& node : nodes) {
    auto same = std::find_if(kept.begin(), kept.end(),
                             [&](const SuggestNode& k) { return k.searchPattern == node.searchPattern; });
    if (same == kept.end()) {
      kept.push_back(std::move(node));
      continue;
    }
    same->clusterSize += node.clusterSize;
    for (auto& line : node.sampleLines) {
      if (same->sampleLines.size() >= kNodeSampleLines) break;
      if (std::find(same->sampleLines.begin(), same->sampleLines.end(), line) != same->sampleLines.end()) continue;
      same->sampleLines.push_back(std::move(line));
    }
  }
  return kept;
}

}  // namespace regex_analysis::discovery::suggest
