/*
 * Checks the `Regex` engine against RE2 and PCRE2, each run alone on the same translated pattern.
 * `match_with` produces one library's answers, one per line and in the order of the lines, so that
 * `disagreement` can compare them with the engine's by index. It picks as reference the library
 * whose answer is exact for the pattern and line, and describes the first difference it meets.
 * `random_pattern` and `random_line` build input for such comparisons from a shared alphabet,
 * drawing on the caller's generator.
 */
#include "regex/regex_testing.hpp"

#include <re2/re2.h>

#include <memory>

#include "regex/dialect.hpp"
#include "regex/pcre2_code.hpp"
#include "regex/regex.hpp"

#include <fmt/format.h>

namespace regex::testing {

// An empty entry in the result means no match on that line; otherwise the entry holds one optional
// span per group, group 0 first. An error stands for the whole batch: answers already gathered for
// earlier lines are dropped with it.
std::expected<std::vector<Groups>, std::string> match_with(Inner inner, std::string_view pattern,
                                                           const std::vector<std::string>& lines,
                                                           bool case_insensitive) {
  auto t = dialect::translate(pattern);
  if (!t) return std::unexpected(t.error());
  std::vector<Groups> answers;
  if (inner == Inner::re2) {
    RE2::Options o;
    o.set_log_errors(false);
    o.set_case_sensitive(!case_insensitive);
    RE2 re(t->pattern, o);
    if (!re.ok()) return std::unexpected(re.error());
    const int n = re.NumberOfCapturingGroups() + 1;
    std::vector<re2::StringPiece> pieces(n);
    for (std::string_view text : lines) {
      if (text.data() == nullptr) text = std::string_view("", 0);
      if (!re.Match(text, 0, text.size(), RE2::UNANCHORED, pieces.data(), n)) {
        answers.emplace_back();
        continue;
      }
      std::vector<std::optional<Span>> out(n);
      for (int g = 0; g < n; ++g) {
        // A null pointer marks a group that took no part, which stays empty in `out`. A group that
        // matched the empty string has a real pointer and gets a span such as 2,2.
        if (pieces[g].data() == nullptr) continue;
        std::size_t s = static_cast<std::size_t>(pieces[g].data() - text.data());
        out[g] = Span{s, s + pieces[g].size()};
      }
      answers.emplace_back(std::move(out));
    }
    return answers;
  }
  uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_DOLLAR_ENDONLY;
  if (case_insensitive) flags |= PCRE2_CASELESS;
  auto code = detail::compile_pcre2(t->pcre2_pattern, flags);
  if (!code) return std::unexpected(code.error());
  std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> md(
      pcre2_match_data_create_from_pattern((*code)->code, nullptr), pcre2_match_data_free);
  for (const std::string& text : lines) {
    // Without a match context PCRE2 works with its default limits and the JIT with its default
    // stack, so it can give up here on a line that the engine, with its larger stack, still
    // matches.
    int rc = detail::run_pcre2(**code, text, 0, md.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) {
      answers.emplace_back();
      continue;
    }
    if (rc < 0) return std::unexpected(std::string("it gave up"));
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
    std::vector<std::optional<Span>> out((*code)->groups);
    for (std::size_t g = 0; g < out.size(); ++g)
      if (ov[2 * g] != PCRE2_UNSET) out[g] = Span{ov[2 * g], ov[2 * g + 1]};
    answers.emplace_back(std::move(out));
  }
  return answers;
}

namespace {

// Spans in group order, "(-)" for a group that took no part: "(0,3)(-)(1,2)".
std::string show(const Groups& g) {
  if (!g) return "no match";
  std::string out;
  for (const auto& s : *g) out += s ? fmt::format("({},{})", s->first, s->second) : std::string("(-)");
  return out;
}

// A search of the raw text, so an escaped backslash followed by "b" counts too. That only costs a
// comparison: the callers use a hit to leave RE2 out on lines beyond ASCII.
bool has_boundary(std::string_view p) { return p.find("\\b") != p.npos || p.find("\\B") != p.npos; }

bool ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

// Empty when no difference was found, which includes a pattern the engine refuses. `compared` is
// added to and never reset, so a caller can total it over many patterns and see how much was
// really checked.
std::optional<std::string> disagreement(std::string_view pattern, const std::vector<std::string>& lines,
                                        bool case_insensitive, std::size_t& compared) {
  auto re = Regex::compile(pattern, {.case_insensitive = case_insensitive});
  if (!re) return std::nullopt;  // refused alike whatever the engine
  auto by_re2 = match_with(Inner::re2, pattern, lines, case_insensitive);
  if (!by_re2) return fmt::format("pattern {}: RE2 fails: {}", pattern, by_re2.error());
  auto by_pcre2 = match_with(Inner::pcre2, pattern, lines, case_insensitive);
  if (!by_pcre2) {
    // PCRE2 refuses the pattern (too large) or runs out of its budget: the
    // engine then answers RE2's where RE2 is exact.
    Captures caps;
    for (std::size_t j = 0; j < lines.size(); ++j) {
      if (has_boundary(pattern) && !ascii(lines[j])) continue;
      auto hit = re->try_find(lines[j], caps);
      const Groups& want = (*by_re2)[j];
      // Only the outcome and the start of the match are compared here, not the groups. The order
      // of the tests matters: `want` is read only once both sides are known to have matched, and
      // then group 0 is present.
      if (!hit || *hit != want.has_value() || (*hit && caps.start(0) != (*want)[0]->first))
        return fmt::format("pattern {} on \"{}\": PCRE2 failed ({}) and the engine is not RE2", pattern, lines[j],
                           by_pcre2.error());
      ++compared;
    }
    return std::nullopt;
  }
  // Where a group is repeated the engines differ on the last, empty pass
  // of the repetition, and the engine gives RE2's answer: RE2 is what it is
  // compared with then.
  const bool re2_only = dialect::translate(pattern)->repeated_groups;
  Captures caps;
  for (std::size_t j = 0; j < lines.size(); ++j) {
    const std::string& line = lines[j];
    const bool re2_exact = !(has_boundary(pattern) && !ascii(line));
    // A repeated group calls for RE2 as reference, but RE2's word boundary is ASCII-only, so on
    // such a line neither library can serve as one.
    if (re2_only && !re2_exact) continue;
    const Groups& want = re2_only ? (*by_re2)[j] : (*by_pcre2)[j];
    auto where = [&](std::string_view who, const Groups& got) {
      return fmt::format("pattern {}{} on \"{}\": {} {}, {} {}", case_insensitive ? "(case-insensitive) " : "",
                         pattern, line, re2_only ? "RE2" : "PCRE2", show(want), who, show(got));
    };
    Groups mine;
    auto hit = re->try_find(line, caps);
    if (!hit) return where("engine error " + hit.error(), Groups{});
    if (*hit) {
      mine.emplace(caps.size());
      for (std::size_t g = 0; g < caps.size(); ++g)
        if (caps.matched(g)) (*mine)[g] = Span{caps.start(g), caps.end(g)};
    }
    // Compares the outcome, the number of groups and every span at once, as an empty `mine` stands
    // for no match.
    if (mine != want) return where("the engine", mine);
    // The match test takes its own path, without submatches, so it is checked separately from
    // `try_find`.
    if (re->is_match(line) != want.has_value()) return where("the engine's match test", mine);
    ++compared;
    // The libraries are compared with each other only where PCRE2 was the reference and RE2 is
    // exact. An ASCII line then adds 2 to `compared`; a line beyond ASCII under a pattern with
    // `\b` adds 1.
    if (re2_only || !re2_exact) continue;
    if ((*by_re2)[j] != want) return where("RE2", (*by_re2)[j]);
    ++compared;
  }
  return std::nullopt;
}

namespace {

// Characters that sit on the edges of the classes: ASCII letters, digits
// and punctuation, accented and combining letters, other scripts, digits of
// other scripts, other numbers, connector punctuation, white space of other
// kinds and symbols.
const std::vector<std::string>& alphabet() {
  static const std::vector<std::string> a = {
      "a", "b", "c", "x", "Z", "0", "7", "_", " ", "\t", "-", ".", ",", "$", "+", "=",
      "\u00E9", "\u00C9", "e\u0301", "\u0301", "\u00B2", "\u203F", "\u03A3", "\u03C3", "\u03C2",
      "\u0663", "\u4E2D", "\u00A0", "\u3000", "\u2003", "\u00BD", "\u2160", "\u20AC", "\u00A7",
      "\u200D", "\U0001F600", "\u0130", "\u017F"};
  return a;
}

// `v` must not be empty: the upper bound is inclusive, and `size() - 1` would wrap around.
template <class T>
const T& pick(std::mt19937& rng, const std::vector<T>& v) {
  return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)];
}

// Declared ahead because `sequence` and `atom` call each other.
std::string atom(std::mt19937& rng, int depth);

std::string sequence(std::mt19937& rng, int depth) {
  int n = std::uniform_int_distribution<int>(1, 3)(rng);
  std::string s;
  for (int i = 0; i < n; ++i) s += atom(rng, depth);
  return s;
}

// `depth` counts the enclosing groups. Kinds 3 and 4, which recurse, are drawn only up to depth 2,
// so groups nest at most three deep and the recursion ends.
std::string atom(std::mt19937& rng, int depth) {
  static const std::vector<std::string> classes = {
      "\\w", "\\W", "\\d", "\\D", "\\s", "\\S", ".", "[[:alpha:]]", "[[:digit:]]", "[[:alnum:]]",
      "[[:punct:]]", "[[:space:]]", "[[:upper:]]", "[[:lower:]]", "[[:^alpha:]]", "[^\\w]", "[\\d\\s]",
      "[\\W\\d]", "[a-c]", "[^a-c\\s]", "\\p{L}", "[[:word:]]"};
  static const std::vector<std::string> anchors = {"^", "$", "\\b", "\\B"};
  static const std::vector<std::string> repeats = {"*", "+", "?", "{1,2}", "*?", "+?"};
  std::string a;
  int kind = std::uniform_int_distribution<int>(0, depth > 2 ? 2 : 4)(rng);
  switch (kind) {
    case 0:
      a = pick(rng, alphabet());
      if (a == "$" || a == "+" || a == ".") a = "\\" + a;
      break;
    case 1: a = pick(rng, classes); break;
    // Returns at once, so an anchor never gets a repeat of its own.
    case 2: return pick(rng, anchors);
    case 3: a = "(" + sequence(rng, depth + 1) + ")"; break;
    default: a = "(?:" + sequence(rng, depth + 1) + "|" + sequence(rng, depth + 1) + ")"; break;
  }
  // A literal of several bytes is grouped before it is repeated.
  if (kind == 0 && a.size() > 1 && a[0] != '\\') a = "(?:" + a + ")";
  // About one atom in four is repeated, capturing groups included, which yields the repeated
  // groups that `disagreement` checks against RE2.
  if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) a += pick(rng, repeats);
  return a;
}

}  // namespace

std::string random_pattern(std::mt19937& rng) {
  std::string p = sequence(rng, 0);
  if (std::uniform_int_distribution<int>(0, 4)(rng) == 0) p += "|" + sequence(rng, 0);
  return p;
}

// Up to 12 picks, none giving the empty line. The length in bytes can be greater, as many entries
// take several bytes.
std::string random_line(std::mt19937& rng) {
  int n = std::uniform_int_distribution<int>(0, 12)(rng);
  std::string s;
  for (int i = 0; i < n; ++i) s += pick(rng, alphabet());
  return s;
}

}  // namespace regex::testing
