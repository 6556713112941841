/*
 * Finds attribute tokens in one forward scan and rebuilds the text around them. After a token the
 * scan resumes at its end; after a rejected opening it moves on one character, so a later opening
 * inside the rejected stretch is still tried. Replacement works from the tokens of the input text,
 * so what expand returns is not scanned again in the same call.
 */
#include "regex_analysis/reports/pragma_tokens.hpp"

#include "regex_analysis/reports/expansion_bound.hpp"

#include <array>
#include <utility>

namespace regex_analysis::reports {

namespace {

constexpr std::string_view kOpen = "{{report:";

constexpr std::array<std::pair<std::string_view, PragmaKind>, 3> kNames{{
    {"searchResults", PragmaKind::SearchResults},
    {"marker", PragmaKind::Marker},
    {"graph", PragmaKind::Graph},
}};

// The token starting at `at` (which holds "{{report:"), if it is one.
std::optional<PragmaToken> token_at(std::string_view text, std::size_t at) {
  std::size_t p = at + kOpen.size();
  for (const auto& [name, kind] : kNames) {
    if (text.substr(p, name.size()) != name) continue;
    std::size_t a = p + name.size();
    std::size_t len = 0;
    // A longer word such as "markers" is no token. No name in kNames is a prefix of another, so
    // the search can end here.
    if (a < text.size() && word_char_at(text, a, len)) return std::nullopt;
    std::size_t close = text.find('}', a);
    // The first "}" must begin the closing pair, so a single brace inside an attribute value
    // rejects the token.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != '}') {
      return std::nullopt;
    }
    PragmaToken t{kind, at, close + 2, std::string(text.substr(a, close - a)), {}};
    t.attrs = parse_pragma_attrs(t.attr_text);
    return t;
  }
  return std::nullopt;
}

}  // namespace

const std::string* PragmaToken::attr(std::string_view name) const {
  auto it = attrs.find(name);
  return it == attrs.end() ? nullptr : &it->second;
}

const std::string* PragmaToken::target() const {
  const std::string* v = attr(kind == PragmaKind::Marker ? "markerId" : "nodeId");
  return v != nullptr && !v->empty() ? v : nullptr;
}

std::vector<PragmaToken> find_pragma_tokens(std::string_view text) {
  std::vector<PragmaToken> out;
  std::size_t from = 0;
  while ((from = text.find(kOpen, from)) != std::string_view::npos) {
    if (auto t = token_at(text, from)) {
      from = t->end;
      out.push_back(std::move(*t));
    } else {
      from += 1;
    }
  }
  return out;
}

std::string replace_pragma_tokens(
    std::string_view text,
    const std::function<std::optional<std::string>(const PragmaToken&)>& expand) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (const PragmaToken& t : find_pragma_tokens(text)) {
    std::optional<std::string> value = expand(t);
    // copied stays where it is, so the token is carried over with the text around it.
    if (!value) continue;
    // Checked before appending, as if this were the last replacement: 10 bytes written, a gap of
    // 5, a value of 20 and a remainder of 7 check 42.
    check_report_size(out.size() + (t.begin - copied) + value->size() + (text.size() - t.end));
    out.append(text.substr(copied, t.begin - copied));
    out.append(*value);
    copied = t.end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace regex_analysis::reports
