/*
 * Resolves a reference in two steps: a scope letter picks the pattern, then the rest is read as a
 * group number or looked up by name in the pattern's text. The result carries both a group number
 * and a row key, and reading a row tries the key first and the number second. Checking a
 * replacement template takes a separate path, which compiles the patterns and compares each token
 * with their group counts and schema names. A change to the accepted reference forms therefore has
 * to be made on both paths.
 */
#include "mcp/tools/capture_ref.hpp"

#include <algorithm>
#include <charconv>

#include "regex/regex.hpp"
#include "regex_analysis/model/capture_schema.hpp"

namespace mcp::tools::capture_ref {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
// The dot belongs to a token so that "$b.2" is read whole. A full stop after a token is taken in
// as well, and is_known strips it again.
bool is_token_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
}

// Digits only (no sign), within 64 bits.
std::optional<std::uint64_t> digits_value(std::string_view s) {
  if (s.empty() || !std::all_of(s.begin(), s.end(), is_digit)) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The number of the named group `name` by a scan of the pattern's text.
std::optional<std::uint64_t> named_group(std::string_view p, std::string_view name) {
  // Raised at each capturing bracket before any name is compared, so numbers start at 1: in
  // "(a)(?<x>b)" the name x gives 2.
  std::uint64_t group = 0;
  std::size_t i = 0;
  auto read_name = [&](std::size_t from) {
    std::size_t end = p.find('>', from);
    if (end == std::string_view::npos) end = p.size();
    return p.substr(from, end - from);
  };
  while (i < p.size()) {
    char c = p[i];
    // Skips the escaped character too, so that "\(" does not count as a group.
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c == '[') {
      ++i;
      if (i < p.size() && p[i] == '^') ++i;
      // A "]" directly after "[" or "[^" is a member of the class, not its end. In "[](]" the
      // class therefore runs to the last bracket, and the "(" inside opens no group.
      if (i < p.size() && p[i] == ']') ++i;
      while (i < p.size() && p[i] != ']') i += p[i] == '\\' ? 2 : 1;
      ++i;
      continue;
    }
    if (c != '(') {
      ++i;
      continue;
    }
    if (i + 1 >= p.size() || p[i + 1] != '?') {
      ++group;
      ++i;
      continue;
    }
    if (i + 2 >= p.size()) return std::nullopt;  // "(?" ends the pattern
    char k = p[i + 2];
    if (k == '<') {
      char after = i + 3 < p.size() ? p[i + 3] : '\0';
      // "(?<=" and "(?<!" are lookbehinds, which capture nothing and must not shift the numbers of
      // later groups.
      if (after != '=' && after != '!') {
        ++group;
        if (read_name(i + 3) == name) return group;
      }
    } else if (k == 'P' && i + 3 < p.size() && p[i + 3] == '<') {
      ++group;
      if (read_name(i + 4) == name) return group;
    } else if (k == '\'') {
      ++group;
    }
    i += 2;
  }
  return std::nullopt;
}

}  // namespace

ResolvedCapture resolve_unscoped(std::string_view pattern, std::string_view body) {
  // Peels a numeric suffix off the end and resolves the rest by recursion: "name.3" gives the
  // group of "name", duplicate 3 and key "name.3". Group number and found flag come from the
  // innermost part.
  if (auto dot = body.rfind('.'); dot != std::string_view::npos && dot > 0) {
    if (auto m = digits_value(body.substr(dot + 1))) {
      ResolvedCapture base = resolve_unscoped(pattern, body.substr(0, dot));
      base.duplicate = *m;
      base.key += "." + std::to_string(*m);
      return base;
    }
  }
  std::string_view number = body;
  if (number.starts_with('+')) number.remove_prefix(1);
  // A number counts as found without a look at the pattern; value_in_row checks it against the
  // row's captures. The key is rewritten from the value, so "+07" becomes "7".
  if (auto n = digits_value(number)) return {true, *n, std::nullopt, std::to_string(*n)};
  // A name the scan does not find still leaves its text as the key, so a row's scoped captures can
  // supply the value.
  ResolvedCapture out{false, 0, std::nullopt, std::string(body)};
  if (auto g = named_group(pattern, body)) {
    out.found = true;
    out.index = *g;
  }
  return out;
}

ResolvedCapture resolve(std::string_view primary, const std::vector<std::string>& extras, std::string_view reference) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!reference.empty() && blank(reference.front())) reference.remove_prefix(1);
  while (!reference.empty() && blank(reference.back())) reference.remove_suffix(1);
  while (reference.starts_with('$')) reference.remove_prefix(1);
  // One lowercase letter and a dot are read as a scope first, so "x.2" means group 2 of pattern x,
  // never duplicate 2 of a group named x.
  if (reference.size() > 2 && reference[1] == '.' && is_lower(reference[0])) {
    const char scope = reference[0];
    std::string_view body = reference.substr(2);
    if (scope == 'a') return resolve_unscoped(primary, body);
    // Scope b is the first extra pattern: "$b.2" looks up "2" in extras[0] and gets the key "b.2".
    // Scope a is the primary pattern, and its keys carry no prefix.
    const std::size_t at = static_cast<std::size_t>(scope - 'b');
    if (at >= extras.size()) return {false, 0, std::nullopt, std::string(1, scope) + "." + std::string(body)};
    ResolvedCapture out = resolve_unscoped(extras[at], body);
    out.key = std::string(1, scope) + "." + out.key;
    return out;
  }
  return resolve_unscoped(primary, reference);
}

std::string_view value_in_row(const ResolvedCapture& r, const std::vector<std::string>& captures,
                              const std::map<std::string, std::string>& scoped_captures) {
  if (!scoped_captures.empty()) {
    auto it = scoped_captures.find(r.key);
    // An empty scoped value does not settle the matter; the lookup falls through to the group
    // number.
    if (it != scoped_captures.end() && !it->second.empty()) return it->second;
  }
  if (r.found && r.index < captures.size()) return captures[r.index];
  return {};
}

std::string value_for(std::string_view primary, const std::vector<std::string>& extras, std::string_view reference,
                      const std::vector<std::string>& captures,
                      const std::map<std::string, std::string>& scoped_captures) {
  return std::string(value_in_row(resolve(primary, extras, reference), captures, scoped_captures));
}

std::vector<std::string> unknown_replacement_tokens(std::string_view replacement, std::string_view primary,
                                                    const std::vector<std::string>& extras) {
  struct Known {
    std::vector<std::string> names;
    // Starting at 1 leaves number 0 as the only known reference for a pattern that does not
    // compile.
    std::size_t groups = 1;
  };
  auto known_of = [](std::string_view pattern) {
    Known k;
    auto compiled = regex::Regex::compile(pattern);
    if (!compiled) return k;
    k.groups = compiled->captures_len();
    for (auto& e : regex_analysis::model::capture_helpers::CaptureSchema::for_pattern(pattern).entries)
      k.names.push_back(e.name);
    return k;
  };
  std::vector<Known> patterns;
  patterns.push_back(known_of(primary));
  for (const auto& e : extras) patterns.push_back(known_of(e));

  auto is_known = [&](std::string_view token) {
    while (token.ends_with('.')) token.remove_suffix(1);
    if (token.empty()) return false;
    const Known* selected = &patterns[0];
    std::string_view body = token;
    if (token.size() > 2 && is_lower(token[0]) && token[1] == '.') {
      // Counted from 'a' here, unlike in resolve, because the primary pattern sits at the front of
      // this list.
      const std::size_t at = static_cast<std::size_t>(token[0] - 'a');
      if (at >= patterns.size()) return false;
      selected = &patterns[at];
      body = token.substr(2);
    }
    // Drops all numeric suffixes, so "name.3.1" is judged as "name". A duplicate's number is not
    // checked against anything.
    for (;;) {
      auto dot = body.rfind('.');
      if (dot == std::string_view::npos || dot == 0) break;
      std::string_view after = body.substr(dot + 1);
      if (after.empty() || !std::all_of(after.begin(), after.end(), is_digit)) break;
      body = body.substr(0, dot);
    }
    if (auto n = digits_value(body)) return *n < selected->groups;
    return std::find(selected->names.begin(), selected->names.end(), body) != selected->names.end();
  };

  std::vector<std::string> unknown;
  std::size_t i = 0;
  while (i < replacement.size()) {
    if (replacement[i] != '$') {
      ++i;
      continue;
    }
    // "$$" is passed over as a pair, so "$$1" contains no token.
    if (i + 1 < replacement.size() && replacement[i + 1] == '$') {
      i += 2;
      continue;
    }
    std::size_t end = i + 1;
    while (end < replacement.size() && is_token_char(replacement[end])) ++end;
    // A dollar with no token character after it is plain text, not an unknown token.
    if (end == i + 1) {
      ++i;
      continue;
    }
    std::string_view token = replacement.substr(i + 1, end - i - 1);
    if (!is_known(token)) {
      std::string text = "$" + std::string(token);
      if (std::find(unknown.begin(), unknown.end(), text) == unknown.end()) unknown.push_back(std::move(text));
    }
    i = end;
  }
  return unknown;
}

}  // namespace mcp::tools::capture_ref
