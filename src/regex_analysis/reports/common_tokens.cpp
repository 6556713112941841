/*
 * Expands report tokens in a text while holding the result within the report size bound. Fixed
 * tokens go through replace_bounded, which computes the final size up front. The two variable
 * forms share the scanner replace_vars and differ only in the matcher handed to it, which either
 * recognises a complete token at a position or rejects it. Because the steps run in sequence, a
 * value inserted by one step can contain a token that a later step expands.
 */
#include "regex_analysis/reports/common_tokens.hpp"

#include <optional>

#include "regex_analysis/reports/expansion_bound.hpp"
#include "regex_analysis/reports/html_escape.hpp"
#include "regex_analysis/reports/var_names.hpp"
#include "util/text.hpp"
#include "util/unicode_space.hpp"

namespace regex_analysis::reports {

namespace {

using util::replace_all;

// `end` is the offset just past the token's "}}". `name` points into the scanned text, so a match
// must not outlive that text.
struct VarMatch {
  std::size_t end;
  std::string_view name;
};

// {{report:globalVar\s+name="([^"]+)"\s*}} at `at`.
std::optional<VarMatch> global_var_at(std::string_view s, std::size_t at) {
  std::size_t i = at + std::string_view("{{report:globalVar").size();
  std::size_t j = util::skip_white_space(s, i);
  // At least one blank must follow globalVar, so a longer word that merely begins with it is no
  // match.
  if (j == i || s.substr(j, 6) != "name=\"") return std::nullopt;
  j += 6;
  std::size_t q = s.find('"', j);
  if (q == std::string_view::npos || q == j) return std::nullopt;
  std::size_t k = util::skip_white_space(s, q + 1);
  if (s.substr(k, 2) != "}}") return std::nullopt;
  return VarMatch{k + 2, s.substr(j, q - j)};
}

// {{var:\s*([^}\s]+)\s*}} at `at`.
std::optional<VarMatch> short_var_at(std::string_view s, std::size_t at) {
  std::size_t j = util::skip_white_space(s, at + std::string_view("{{var:").size());
  // The name runs up to the first "}" or white space. "{{var: x }}" gives "x", while "{{var: a
  // b}}" is rejected because "b" stands where "}}" is expected.
  std::size_t n = j;
  while (n < s.size() && s[n] != '}' && util::white_space_at(s.substr(n)) == 0) ++n;
  if (n == j) return std::nullopt;
  std::size_t k = util::skip_white_space(s, n);
  if (s.substr(k, 2) != "}}") return std::nullopt;
  return VarMatch{k + 2, s.substr(j, n - j)};
}

// Searches only the input and never the output, so a value that contains the same kind of token is
// not expanded again and the scan must end.
template <typename Match>
std::string replace_vars(std::string_view text, std::string_view open, Match match,
                         const ReportTokenContext& ctx, bool escape) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  std::size_t from = 0;
  while ((from = text.find(open, from)) != std::string_view::npos) {
    std::optional<VarMatch> m = match(text, from);
    if (!m) {
      from += 1;
      continue;
    }
    out.append(text.substr(copied, from - copied));
    std::string key = normalize_user_var_name(m->name);
    if (!key.empty()) {
      if (auto it = ctx.global_vars.find(key); it != ctx.global_vars.end()) {
        const std::string value = escape ? escape_html(it->second) : it->second;
        // Counts what is written, the value and all the input still to copy, and throws before the
        // value is appended.
        check_report_size(out.size() + value.size() + (text.size() - m->end));
        out.append(value);
      }
    }
    // Moving past the token even when nothing was inserted is what removes a token with an unknown
    // name.
    copied = from = m->end;
  }
  out.append(text.substr(copied));
  return out;
}

// `replace_all`, with the size of the result checked before it is made.
std::string replace_bounded(std::string_view text, std::string_view what, const std::string& with) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++count;
  // Only growth needs checking, and the guard keeps the unsigned subtraction from wrapping when
  // the value is shorter. A 15-byte token found twice in 100 bytes with a 25-byte value gives 100
  // + 2 * 10 = 120.
  if (with.size() > what.size()) check_report_size(text.size() + count * (with.size() - what.size()));
  return replace_all(text, what, with);
}

}  // namespace

std::string replace_common_tokens(std::string_view text, const ReportTokenContext& ctx,
                                  bool escape) {
  auto v = [escape](const std::string& x) { return escape ? escape_html(x) : x; };
  // The steps below check only when they insert something, so a text that is too long from the
  // start is caught here.
  check_report_size(text.size());
  std::string s = replace_bounded(text, "{{report:logFilename}}", v(ctx.log_filename));
  s = replace_bounded(s, "{{report:sessionFilename}}", v(ctx.session_filename));
  s = replace_bounded(s, "{{report:date}}", v(ctx.date));
  s = replace_bounded(s, "{{report:time}}", v(ctx.time));
  s = replace_bounded(s, "{{report:username}}", v(ctx.username));
  s = replace_vars(s, "{{report:globalVar", global_var_at, ctx, escape);
  // Running last, this step also expands a "{{var:" token that arrived inside a globalVar value.
  return replace_vars(s, "{{var:", short_var_at, ctx, escape);
}

}  // namespace regex_analysis::reports
