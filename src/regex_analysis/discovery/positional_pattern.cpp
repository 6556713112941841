// Positional patterns of suggested searches.
#include "regex_analysis/discovery/positional_pattern.hpp"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "regex_analysis/discovery/normalise.hpp"

namespace regex_analysis::discovery::suggest {

namespace {

// Turns a group of similar lines into one anchored pattern and a short label. Lines are split into
// tokens, and the positions are walked from the left for as long as every line has a token there
// and the normalised shapes agree. Equal tokens become escaped text, while differing ones are
// handed as a sorted set to the group builder, which picks the narrowest form it knows. One name
// pool is shared by the whole walk, so repeated names get numbered. This constant bounds the walk
// and the normalising work per line.
constexpr std::size_t kMaxPositions = 48;

bool ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool hexd(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool word(char c) { return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool integer_text(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), digit); }
bool decimal_text(std::string_view s) {
  const auto dot = s.find('.');
  return dot != std::string_view::npos && integer_text(s.substr(0, dot)) && integer_text(s.substr(dot + 1));
}
bool hexadecimal_text(std::string_view s) {
  return s.size() >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') &&
         std::all_of(s.begin() + 2, s.end(), [](char c) { return hexd(c) || c == '_'; });
}
// For "[]" the inner text is empty, which both number tests reject.
bool bracketed(std::string_view s, bool (*inner)(std::string_view)) {
  return s.size() >= 2 && s.front() == '[' && s.back() == ']' && inner(s.substr(1, s.size() - 2));
}

// The prefix before the smallest position whose remainder passes `test`.
std::optional<std::string_view> split_prefix(std::string_view s, bool (*test)(std::string_view)) {
  // Starting at the shortest prefix gives the longest remainder that passes: v1.25 splits into v
  // and 1.25, not v1.2 and a rest. The last round tests the empty remainder, which the number
  // tests refuse, so a token without such an ending yields nothing.
  for (std::size_t i = 0; i <= s.size(); ++i)
    if (test(s.substr(i))) return s.substr(0, i);
  return std::nullopt;
}

// Succeeds only when each token splits and all share one non-empty prefix: id=7 and id=12 give
// "id=", while a7 and b7 give nothing. An empty prefix means a token is a number as a whole, which
// the caller has tested earlier.
std::optional<std::string> common_split(const std::vector<std::string>& d, bool (*test)(std::string_view)) {
  std::optional<std::string_view> prefix;
  for (const auto& t : d) {
    auto p = split_prefix(t, test);
    if (!p || p->empty()) return std::nullopt;
    if (prefix && *prefix != *p) return std::nullopt;
    prefix = p;
  }
  if (!prefix) return std::nullopt;
  return std::string(*prefix);
}

template <class Test>
bool all_of(const std::vector<std::string>& d, Test test) {
  return std::all_of(d.begin(), d.end(), [&](const std::string& t) { return test(std::string_view(t)); });
}

}  // namespace

// The returned views point into the line, so its text must outlive them. A blank line gives an
// empty list.
std::vector<std::string_view> split_tokens(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && ws(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !ws(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

std::string escape_literal(std::string_view text) {
  static constexpr std::string_view kMeta = "\\^$.*+?()[]{}|";
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (kMeta.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string longest_common_prefix(const std::vector<std::string>& texts) {
  if (texts.empty()) return {};
  const std::string& first = texts.front();
  std::size_t n = first.size();
  // The agreed length can only shrink from one text to the next, so comparing each with the first
  // text is enough.
  for (const auto& t : texts) {
    std::size_t k = 0;
    while (k < n && k < t.size() && t[k] == first[k]) ++k;
    n = k;
  }
  // Back to the start of a character when the agreement ends inside one.
  while (n > 0 && n < first.size() && (static_cast<unsigned char>(first[n]) & 0xC0) == 0x80) --n;
  return first.substr(0, n);
}

// Takes the last word of the prefix: "sess.Conn-id=" loses its trailing "=" and is cut after the
// last separator, giving "id". A "[" is stripped at the end but does not cut, so "foo[bar=" gives
// "foobar". A prefix with no word characters gives "var".
std::string derive_capture_name(std::string_view prefix) {
  auto strip = [](char c) { return c == ':' || c == '-' || c == '.' || c == '_' || c == ' ' || c == '=' || c == '[' || c == '\t'; };
  auto cut = [](char c) { return c == ':' || c == '-' || c == '.' || c == '_' || c == ' ' || c == '=' || c == '\t'; };
  while (!prefix.empty() && strip(prefix.back())) prefix.remove_suffix(1);
  std::size_t from = 0;
  for (std::size_t i = prefix.size(); i > 0; --i)
    if (cut(prefix[i - 1])) {
      from = i;
      break;
    }
  std::string out;
  for (char c : prefix.substr(from)) {
    if (!word(c)) continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out.empty() ? "var" : out;
}

// Returns a lower-case name that is new to the pool and records it there. With "ts" taken, the
// next request for it gets "ts_2", then "ts_3".
std::string alloc_name(std::string_view base, NamePool& pool) {
  std::string kept;
  for (char c : base) {
    if (!word(c)) continue;
    kept.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  // Outer underscores are dropped before the digit check below, so "_9a_" becomes "9a" and then
  // "v9a". A base made only of underscores ends as "var".
  const auto a = kept.find_first_not_of('_');
  kept = a == std::string::npos ? std::string() : kept.substr(a, kept.find_last_not_of('_') - a + 1);
  std::string candidate = kept.empty() ? "var" : kept;
  // A group name that starts with a digit would read as a group number in
  // capture references ("0" is the whole match) and the second engine
  // refuses it.
  if (candidate.front() >= '0' && candidate.front() <= '9') candidate.insert(0, "v");
  if (!pool.contains(candidate)) {
    pool.insert(candidate);
    return candidate;
  }
  for (std::uint32_t k = 2;; ++k) {
    std::string next = fmt::format("{}_{}", candidate, k);
    if (!pool.contains(next)) {
      pool.insert(next);
      return next;
    }
  }
}

// Tests run from narrow to wide, and the first form that fits every token wins. A name is taken
// from the pool only once a form that needs it has been chosen.
std::string build_token_group_pattern(const std::vector<std::string>& d, NamePool& pool) {
  if (all_of(d, [](std::string_view t) { return bracketed(t, decimal_text); }))
    return fmt::format("\\[(?P<{}>\\d+\\.\\d+)\\]", alloc_name("ts", pool));
  if (all_of(d, [](std::string_view t) { return bracketed(t, integer_text); }))
    return fmt::format("\\[(?P<{}>\\d+)\\]", alloc_name("ts", pool));
  if (all_of(d, hexadecimal_text)) return fmt::format("(?P<{}>0x[0-9a-fA-F]+)", alloc_name("hex", pool));
  if (all_of(d, decimal_text)) return fmt::format("(?P<{}>\\d+\\.\\d+)", alloc_name("num", pool));
  if (all_of(d, integer_text)) return fmt::format("(?P<{}>\\d+)", alloc_name("num", pool));
  // The order of the split forms matters. For v1.25 and v1.30, an integer split would find the
  // shared prefix "v1." and freeze the 1 as literal text; the decimal split gives "v" and a group
  // for the whole number. Likewise id0x12 must not be read as "id0x" followed by 12.
  if (auto p = common_split(d, hexadecimal_text))
    return fmt::format("{}(?P<{}>0x[0-9a-fA-F]+)", escape_literal(*p), alloc_name(derive_capture_name(*p), pool));
  if (auto p = common_split(d, decimal_text))
    return fmt::format("{}(?P<{}>\\d+\\.\\d+)", escape_literal(*p), alloc_name(derive_capture_name(*p), pool));
  if (auto p = common_split(d, integer_text))
    return fmt::format("{}(?P<{}>\\d+)", escape_literal(*p), alloc_name(derive_capture_name(*p), pool));
  const std::string lcp = longest_common_prefix(d);
  // Fewer than two shared bytes give a plain wildcard, with no group and no name used.
  if (lcp.size() < 2) return "\\S+";
  // The name is reserved before the endings are examined, so it stays taken even if this position
  // ends as a wildcard.
  const std::string name = alloc_name(derive_capture_name(lcp), pool);
  std::vector<std::string_view> suffixes;
  for (const auto& t : d) suffixes.push_back(std::string_view(t).substr(lcp.size()));
  auto every = [&](bool (*cls)(char)) {
    return std::all_of(suffixes.begin(), suffixes.end(),
                       [&](std::string_view s) { return std::all_of(s.begin(), s.end(), cls); });
  };
  // Hexadecimal digits are a subset of word characters, so this test must come first. The tokens
  // ab1c2 and ab3c4 share "ab" and get a hexadecimal group, ab1x2 and ab3x4 get \w+, and ab1:2 and
  // ab3:4 end as ab\S*.
  if (every(hexd)) return fmt::format("{}(?P<{}>[0-9a-fA-F]+)", escape_literal(lcp), name);
  if (every(word)) return fmt::format("{}(?P<{}>\\w+)", escape_literal(lcp), name);
  return escape_literal(lcp) + "\\S*";
}

// Example: "GET [12] id=7 ok" and "GET [34] id=9 failed now" agree in shape for three positions.
// The result is ^GET\s+\[(?P<ts>\d+)\]\s+id=(?P<id>\d+)(?:\s+(?P<tail>.+))?$ with the label "GET
// [+2 cap]".
std::optional<std::pair<std::string, std::string>> build_positional_pattern(const std::vector<std::string>& lines) {
  if (lines.empty()) return std::nullopt;
  std::vector<std::vector<std::string_view>> toks;
  std::vector<std::vector<std::string>> shapes;
  toks.reserve(lines.size());
  shapes.reserve(lines.size());
  std::size_t longest = 0;
  for (const auto& l : lines) {
    toks.push_back(split_tokens(l));
    longest = std::max(longest, toks.back().size());
    std::vector<std::string> sh;
    sh.reserve(std::min(toks.back().size(), kMaxPositions));
    for (std::size_t p = 0; p < toks.back().size() && p < kMaxPositions; ++p) sh.push_back(normalise_token(toks.back()[p]));
    shapes.push_back(std::move(sh));
  }
  const std::size_t limit = std::min(kMaxPositions, longest);
  NamePool pool;
  std::vector<std::string> parts;
  std::vector<std::string> literals;
  std::size_t variables = 0;
  for (std::size_t p = 0; p < limit; ++p) {
    bool stop = false;
    for (const auto& t : toks)
      if (t.size() <= p) stop = true;
    // Stopping at the end of the shortest line also keeps the indexing of shapes and tokens below
    // within bounds.
    if (stop) break;
    const std::string& shape = shapes.front()[p];
    if (!std::all_of(shapes.begin(), shapes.end(), [&](const auto& s) { return s[p] == shape; })) break;
    const std::string_view first = toks.front()[p];
    if (std::all_of(toks.begin(), toks.end(), [&](const auto& t) { return t[p] == first; })) {
      parts.push_back(escape_literal(first));
      literals.emplace_back(first);
    } else {
      std::vector<std::string> distinct;
      for (const auto& t : toks) distinct.emplace_back(t[p]);
      // Sorting and removing repeats makes the group independent of line order and of how often a
      // token occurs.
      std::sort(distinct.begin(), distinct.end());
      distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
      parts.push_back(build_token_group_pattern(distinct, pool));
      ++variables;
    }
  }
  // Reached when some line has no tokens or the first tokens already differ in shape.
  if (parts.empty()) return std::nullopt;
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) joined += "\\s+";
    joined += parts[i];
  }
  std::string pattern = fmt::format("^{}(?:\\s+(?P<tail>.+))?$", joined);
  std::string label;
  if (literals.empty()) {
    label = fmt::format("{} token(s)", parts.size());
  } else {
    for (std::size_t i = 0; i < literals.size() && i < 5; ++i) {
      if (i) label.push_back(' ');
      label += literals[i];
    }
  }
  // The number counts every differing position, including those that became wildcards without a
  // group.
  if (variables > 0) label += fmt::format(" [+{} cap]", variables);
  return std::pair{std::move(pattern), std::move(label)};
}

}  // namespace regex_analysis::discovery::suggest
