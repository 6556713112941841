// Discovery: intake, proposals per group, ranking and cut.
#include "regex_analysis/discovery/discover.hpp"

#include <algorithm>

#include "regex/regex.hpp"
#include "regex_analysis/discovery/sig_regex.hpp"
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

bool has_literal(const Signature& sig) {
  return std::any_of(sig.begin(), sig.end(), [](const SigPart& p) { return p.type == SigPart::Type::Literal; });
}

}  // namespace

bool PatternDiscoverer::add_line(std::string_view line) {
  if (full()) return false;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.empty() || line.size() > kMaxLineBytes) return true;
  ++counted_;
  tokenize_into(line, tokens_);
  tokens_to_signature_into(tokens_, sig_);
  if (sig_.empty() || !has_literal(sig_)) return !full();
  auto it = index_.find(sig_);
  std::size_t at;
  if (it == index_.end()) {
    at = clusters_.size();
    clusters_.push_back(Cluster{sig_, {}, 0});
    index_.emplace(sig_, at);
  } else {
    at = it->second;
  }
  Cluster& c = clusters_[at];
  ++c.count;
  if (c.examples.size() < kMaxExamples) c.examples.emplace_back(line);
  return !full();
}

std::vector<PatternResult> PatternDiscoverer::finish(std::uint64_t min_cluster_size,
                                                     std::uint64_t max_clusters) const {
  std::vector<Ranked> ranked;
  for (const Cluster& c : clusters_) {
    if (c.count < min_cluster_size) continue;
    Ranked r;
    r.result.regex = sig_to_regex_inner(c.sig, false);
    r.result.example = c.examples.empty() ? std::string() : c.examples.front();
    r.result.confidence = confidence_of(r.result.regex, c.examples);
    r.result.sigParts.reserve(c.sig.size());
    for (const SigPart& p : c.sig) r.result.sigParts.push_back(sig_part_to_key(p));
    r.result.count = c.count;
    r.result.isMerged = false;
    r.key = sig_prefix_key(c.sig);
    r.score = static_cast<float>(c.count) * r.result.confidence;
    ranked.push_back(std::move(r));
  }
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
