// Discovery: intake, proposals per group, ranking and cut.
#include "regex_analysis/discovery/discover.hpp"

#include <algorithm>
#include <functional>
#include <queue>

#include "regex/regex.hpp"
#include "regex_analysis/discovery/sig_regex.hpp"
#include "regex_analysis/discovery/signature_code.hpp"
#include "regex_analysis/discovery/tokenizer.hpp"

namespace regex_analysis::discovery {

namespace {

struct Ranked {
  std::string key;
  PatternResult result;
  float score = 0.0f;
};

float confidence_of(const std::string& pattern, const std::vector<std::string>& examples) {
  auto re = regex::Regex::compile(pattern);
  if (!re) return 0.0f;
  std::size_t m = 0;
  for (const auto& e : examples)
    if (re->is_match(e)) ++m;
  return static_cast<float>(m) / static_cast<float>(std::max<std::size_t>(examples.size(), 1));
}

}  // namespace

bool PatternDiscoverer::add_line(std::string_view line) {
  if (full()) return false;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.empty() || line.size() > kMaxLineBytes) return true;
  ++counted_;
  tokenize_into(line, tokens_);
  // A signature without a literal (empty, or only values) forms no group.
  if (!encode_signature(tokens_, code_)) return !full();
  auto it = groups_.find(code_);
  if (it == groups_.end()) {
    it = groups_.emplace(code_, Cluster{}).first;
    order_.push_back(&*it);
  }
  Cluster& c = it->second;
  ++c.count;
  if (c.examples.size() < kMaxExamples) c.examples.emplace_back(line);
  return !full();
}

std::vector<PatternResult> PatternDiscoverer::finish(std::uint64_t min_cluster_size,
                                                     std::uint64_t max_clusters) const {
  // Ranking is by key first, so only the groups whose key can stand among
  // the first max_clusters need their pattern built and compiled.
  struct Entry {
    std::string key;
    Signature sig;
    const Cluster* group;
  };
  std::vector<Entry> entries;
  for (const auto* g : order_) {
    if (g->second.count < min_cluster_size) continue;
    Signature sig = decode_signature(g->first);
    std::string key = sig_prefix_key(sig);
    entries.push_back(Entry{std::move(key), std::move(sig), &g->second});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  auto rank = [&](std::size_t i) {
    const Entry& e = entries[i];
    const Cluster& c = *e.group;
    Ranked r;
    r.result.regex = sig_to_regex_inner(e.sig, false);
    r.result.example = c.examples.empty() ? std::string() : c.examples.front();
    r.result.confidence = confidence_of(r.result.regex, c.examples);
    r.result.sigParts.reserve(e.sig.size());
    for (const SigPart& p : e.sig) r.result.sigParts.push_back(sig_part_to_key(p));
    r.result.count = c.count;
    r.result.isMerged = false;
    r.key = e.key;
    r.score = static_cast<float>(c.count) * r.result.confidence;
    return r;
  };
  std::vector<std::pair<std::size_t, Ranked>> done;
  if (max_clusters >= entries.size()) {
    for (std::size_t i = 0; i < entries.size(); ++i) done.emplace_back(i, rank(i));
  } else if (max_clusters > 0) {
    // Every group before the last key block that reaches the cut is kept;
    // of that block only the best `room` scores are. A score is at most the
    // group's count, so the block is scored in falling count order until no
    // further group can beat the `room`-th best score found.
    const std::size_t cut = static_cast<std::size_t>(max_clusters);
    std::size_t block = cut - 1;
    while (block > 0 && entries[block - 1].key == entries[cut - 1].key) --block;
    std::size_t blockEnd = cut;
    while (blockEnd < entries.size() && entries[blockEnd].key == entries[cut - 1].key) ++blockEnd;
    for (std::size_t i = 0; i < block; ++i) done.emplace_back(i, rank(i));
    const std::size_t room = cut - block;
    std::vector<std::size_t> byCount;
    for (std::size_t i = block; i < blockEnd; ++i) byCount.push_back(i);
    std::stable_sort(byCount.begin(), byCount.end(),
                     [&](std::size_t a, std::size_t b) { return entries[a].group->count > entries[b].group->count; });
    std::priority_queue<float, std::vector<float>, std::greater<float>> best;  // the `room` best scores
    for (std::size_t i : byCount) {
      if (best.size() == room && best.top() >= static_cast<float>(entries[i].group->count)) break;
      done.emplace_back(i, rank(i));
      best.push(done.back().second.score);
      if (best.size() > room) best.pop();
    }
    std::sort(done.begin(), done.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  std::vector<Ranked> ranked;
  ranked.reserve(done.size());
  for (auto& [_, r] : done) ranked.push_back(std::move(r));
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.key != b.key) return a.key < b.key;  // byte order, a prefix first
    return a.score > b.score;                  // false for NaN: equal
  });
  std::vector<PatternResult> out;
  const std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(max_clusters, ranked.size()));
  out.reserve(keep);
  for (std::size_t i = 0; i < keep; ++i) out.push_back(std::move(ranked[i].result));
  return out;
}

std::vector<PatternResult> discover_patterns(std::vector<std::string> lines, std::uint64_t max_lines,
                                             std::uint64_t min_cluster_size, std::uint64_t max_clusters) {
  PatternDiscoverer d(max_lines);
  for (const auto& line : lines)
    if (!d.add_line(line)) break;
  return d.finish(min_cluster_size, max_clusters);
}

}  // namespace regex_analysis::discovery
