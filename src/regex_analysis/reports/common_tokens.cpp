#include "regex_analysis/reports/common_tokens.hpp"

#include <optional>

#include "regex_analysis/reports/html_escape.hpp"
#include "regex_analysis/reports/var_names.hpp"
#include "util/text.hpp"
#include "util/unicode_space.hpp"

namespace regex_analysis::reports {

namespace {

using util::replace_all;

struct VarMatch {
  std::size_t end;
  std::string_view name;
};

// {{report:globalVar\s+name="([^"]+)"\s*}} at `at`.
std::optional<VarMatch> global_var_at(std::string_view s, std::size_t at) {
  std::size_t i = at + std::string_view("{{report:globalVar").size();
  std::size_t j = util::skip_white_space(s, i);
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
  std::size_t n = j;
  while (n < s.size() && s[n] != '}' && util::white_space_at(s.substr(n)) == 0) ++n;
  if (n == j) return std::nullopt;
  std::size_t k = util::skip_white_space(s, n);
  if (s.substr(k, 2) != "}}") return std::nullopt;
  return VarMatch{k + 2, s.substr(j, n - j)};
}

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
        out.append(escape ? escape_html(it->second) : it->second);
      }
    }
    copied = from = m->end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::string replace_common_tokens(std::string_view text, const ReportTokenContext& ctx,
                                  bool escape) {
  auto v = [escape](const std::string& x) { return escape ? escape_html(x) : x; };
  std::string s = replace_all(text, "{{report:logFilename}}", v(ctx.log_filename));
  s = replace_all(s, "{{report:sessionFilename}}", v(ctx.session_filename));
  s = replace_all(s, "{{report:date}}", v(ctx.date));
  s = replace_all(s, "{{report:time}}", v(ctx.time));
  s = replace_all(s, "{{report:username}}", v(ctx.username));
  s = replace_vars(s, "{{report:globalVar", global_var_at, ctx, escape);
  return replace_vars(s, "{{var:", short_var_at, ctx, escape);
}

}  // namespace regex_analysis::reports
