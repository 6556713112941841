// Manual and automatic merging of proposals.
#include "regex_analysis/discovery/merge.hpp"

#include <algorithm>

#include "regex_analysis/discovery/sig_regex.hpp"
#include "regex_analysis/discovery/tokenizer.hpp"

namespace regex_analysis::discovery {

namespace {

// A space at the end would demand whitespace after the common part, although the inputs may
// already differ there.
void drop_trailing_spaces(Signature& parts) {
  while (!parts.empty() && parts.back().type == SigPart::Type::Space) parts.pop_back();
}

// One literal is enough; otherwise two non-space parts are needed. Int, Space fails, while Int,
// Space, Ident passes.
bool usable(const Signature& parts) {
  std::size_t non_space = 0;
  for (const SigPart& p : parts) {
    if (p.type == SigPart::Type::Literal) return true;
    if (p.type != SigPart::Type::Space) ++non_space;
  }
  return non_space >= 2;
}

// Keeps at most one Space part in a row.
void append_space(Signature& parts) {
  if (parts.empty() || parts.back().type != SigPart::Type::Space) parts.push_back(SigPart::space());
}

bool wordish(TokenKind k) { return k == TokenKind::Word || k == TokenKind::Ident || k == TokenKind::Dotted; }

// Walks the examples' tokens in step and stops at the first position it cannot generalise. Word
// "user", Space, Int 12 against Word "user", Space, Int 345 gives literal, space, Int variable.
// The list must not be empty, since front() is read.
Signature merge_by_examples(const std::vector<MergeInput>& inputs) {
  std::vector<std::vector<Token>> toks;
  toks.reserve(inputs.size());
  for (const auto& in : inputs) toks.push_back(tokenize(in.example));
  // The shortest example sets the limit; what longer ones have beyond it is left to the ".*" that
  // merge_patterns appends.
  std::size_t L = toks.front().size();
  for (const auto& t : toks) L = std::min(L, t.size());
  Signature parts;
  for (std::size_t g = 0; g < L; ++g) {
    const Token& first = toks.front()[g];
    const bool same_text = std::all_of(toks.begin(), toks.end(), [&](const auto& t) { return t[g].text == first.text; });
    if (same_text) {
      if (first.kind == TokenKind::Space) append_space(parts);
      else parts.push_back(SigPart::literal(first.text));
      continue;
    }
    const bool same_kind = std::all_of(toks.begin(), toks.end(), [&](const auto& t) { return t[g].kind == first.kind; });
    if (same_kind) {
      // A break inside the switch leaves only the switch, so the flag carries the stop out to the
      // loop. Kinds without a case end the common part.
      bool stop = false;
      switch (first.kind) {
        case TokenKind::Int: parts.push_back(SigPart::variable(VarKind::Int)); break;
        case TokenKind::Float: parts.push_back(SigPart::variable(VarKind::Float)); break;
        case TokenKind::Hex: parts.push_back(SigPart::variable(VarKind::Hex)); break;
        case TokenKind::HexBytes: parts.push_back(SigPart::variable(VarKind::HexBytes)); break;
        case TokenKind::Dotted: parts.push_back(SigPart::variable(VarKind::Path)); break;
        case TokenKind::Word:
        case TokenKind::Ident: parts.push_back(SigPart::variable(VarKind::Ident)); break;
        case TokenKind::Space: append_space(parts); break;
        default: stop = true; break;
      }
      if (stop) break;
      continue;
    }
    // Reached only when kinds differ: a Word against a Dotted token still becomes an Ident
    // variable, whereas a Word against an Int ends the merge.
    if (std::all_of(toks.begin(), toks.end(), [&](const auto& t) { return wordish(t[g].kind); })) {
      parts.push_back(SigPart::variable(VarKind::Ident));
      continue;
    }
    break;
  }
  drop_trailing_spaces(parts);
  return parts;
}

// The anchor: the first "L:" key whose text is two or more ASCII letters.
std::optional<std::pair<std::size_t, std::string_view>> anchor_of(const PatternResult& p) {
  for (std::size_t i = 0; i < p.sigParts.size(); ++i) {
    const std::string_view k = p.sigParts[i];
    if (!k.starts_with("L:")) continue;
    const std::string_view rest = k.substr(2);
    if (rest.size() >= 2 && std::all_of(rest.begin(), rest.end(), [](char c) {
          return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        }))
      return std::pair{i, rest};
  }
  return std::nullopt;
}

}  // namespace

// Keeps the longest run of equal parts from the start, so a difference at index 2 leaves at most
// the first two parts, whatever follows.
std::optional<Signature> merge_by_sig_parts(const std::vector<std::vector<std::string>>& sig_parts) {
  if (sig_parts.empty()) return std::nullopt;
  std::vector<Signature> sigs;
  sigs.reserve(sig_parts.size());
  for (const auto& keys : sig_parts) {
    Signature s;
    // A key that does not parse is left out, which moves the later parts of that signature one
    // place forward in the comparison.
    for (const auto& k : keys)
      if (auto p = sig_part_from_key(k)) s.push_back(std::move(*p));
    sigs.push_back(std::move(s));
  }
  std::size_t M = sigs.front().size();
  for (const auto& s : sigs) M = std::min(M, s.size());
  Signature parts;
  for (std::size_t i = 0; i < M; ++i) {
    const SigPart& first = sigs.front()[i];
    if (!std::all_of(sigs.begin(), sigs.end(), [&](const Signature& s) { return s[i] == first; })) break;
    parts.push_back(first);
  }
  drop_trailing_spaces(parts);
  if (!usable(parts)) return std::nullopt;
  return parts;
}

// The examples are tried first because they can turn differing values into variables; the
// signature keys, which must be equal, serve only when that result is not usable.
std::optional<PatternResult> merge_patterns(std::vector<MergeInput> inputs) {
  if (inputs.size() < 2) return std::nullopt;
  std::uint64_t total = 0;
  for (const auto& in : inputs) total += in.count;
  Signature parts = merge_by_examples(inputs);
  if (!usable(parts)) {
    std::vector<std::vector<std::string>> keys;
    keys.reserve(inputs.size());
    // Only sigParts is moved out here; the first input's example is still needed for the result.
    for (auto& in : inputs) keys.push_back(std::move(in.sigParts));
    auto second = merge_by_sig_parts(keys);
    if (!second) return std::nullopt;
    parts = std::move(*second);
  }
  PatternResult r;
  r.regex = sig_to_regex_inner(parts, true) + ".*";
  r.example = std::move(inputs.front().example);
  for (const SigPart& p : parts) r.sigParts.push_back(sig_part_to_key(p));
  r.count = total;
  // Set outright, not measured against the examples.
  r.confidence = 1.0f;
  r.isMerged = true;
  return r;
}

// Only neighbours are compared, so the order of the list matters. Each merge shortens it by one,
// and passes repeat until one merges nothing, so the loop ends.
std::vector<PatternResult> auto_merge_patterns(std::vector<PatternResult> list) {
  bool merged = true;
  while (list.size() >= 2 && merged) {
    merged = false;
    std::size_t j = 0;
    while (j + 1 < list.size()) {
      // Anchors hold views into the entries' sigParts and must not be used after list[j] is
      // replaced.
      const auto a = anchor_of(list[j]);
      const auto b = anchor_of(list[j + 1]);
      // The index must agree as well as the text, and it counts space keys too: the same word at
      // index 0 and at index 2 does not match.
      if (a && b && a->first == b->first && a->second == b->second) {
        std::vector<MergeInput> in;
        // The entries are copied, not moved, because a failed merge must leave both in the list
        // unchanged.
        in.push_back(MergeInput{list[j].sigParts, list[j].count, list[j].example});
        in.push_back(MergeInput{list[j + 1].sigParts, list[j + 1].count, list[j + 1].example});
        if (auto r = merge_patterns(std::move(in))) {
          list[j] = std::move(*r);
          list.erase(list.begin() + static_cast<std::ptrdiff_t>(j) + 1);
          merged = true;
          // Staying on j compares the merged entry with its new neighbour, so three matching
          // entries can collapse in one pass.
          continue;
        }
      }
      ++j;
    }
  }
  return list;
}

}  // namespace regex_analysis::discovery
