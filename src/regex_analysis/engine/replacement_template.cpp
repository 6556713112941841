#include "regex_analysis/engine/replacement_template.hpp"

#include <charconv>

namespace regex_analysis::engine {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_alpha(char c) { return is_lower(c) || (c >= 'A' && c <= 'Z'); }
bool is_word(char c) { return is_alpha(c) || is_digit(c) || c == '_'; }

std::optional<std::uint64_t> parse_u64(std::string_view digits) {
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
  return v;
}

std::size_t digit_run_end(std::string_view t, std::size_t from) {
  while (from < t.size() && is_digit(t[from])) ++from;
  return from;
}

struct Filler {
  const std::vector<std::string>& captures;
  const Compositions& compositions;
  const NamedLookup& named;
  std::string_view fallback;
  bool record;
  Substitution out;

  void span(std::string_view key, std::size_t s, std::size_t e) {
    if (record) out.output_spans[std::string(key)].emplace_back(s, e);
  }

  void insert_named(std::string_view key, const std::string& value) {
    std::size_t p = out.text.size();
    out.text += value;
    span(key, p, out.text.size());
  }

  void insert_capture(std::uint64_t n) {
    std::size_t p = out.text.size();
    if (auto it = compositions.find(n); it != compositions.end()) {
      out.text += it->second.text;
      for (const auto& part : it->second.parts) span(part.key, p + part.start, p + part.end);
      return;
    }
    const std::string& v = captures[n];
    if (n == 0 && v.empty()) out.text += fallback;
    else out.text += v;
    if (record) span(std::to_string(n), p, out.text.size());
  }

  // Tries the lookup of `key`; inserts and answers true when it is held.
  bool try_named(std::string_view key) {
    if (!named) return false;
    const std::string* v = named(key);
    if (!v) return false;
    insert_named(key, *v);
    return true;
  }
};

}  // namespace

Substitution substitute_with_positions(std::string_view t,
                                       const std::vector<std::string>& captures,
                                       const std::vector<std::optional<std::string>>& capture_names,
                                       const Compositions& compositions,
                                       const NamedLookup& named_values,
                                       std::string_view fallback_text, bool record_spans) {
  Filler f{captures, compositions, named_values, fallback_text, record_spans, {}};
  f.out.text.reserve(t.size() * 2);
  std::size_t i = 0;
  const std::size_t n = t.size();

  // The word after "$" (letters, digits, "_"): the capture group of that
  // name when the row has it, else the named value of that name, else
  // nothing (the "$" and the word stay as written).
  auto by_name = [&](std::size_t c) -> std::optional<std::size_t> {
    std::size_t e = c;
    while (e < n && is_word(t[e])) ++e;
    std::string_view w = t.substr(c, e - c);
    for (std::size_t k = 0; k < capture_names.size(); ++k) {
      if (capture_names[k] && *capture_names[k] == w) {
        if (k < captures.size()) {
          f.insert_capture(k);
          return e;
        }
        break;
      }
    }
    if (f.try_named(w)) return e;
    return std::nullopt;
  };

  while (i < n) {
    char ch = t[i];
    if (ch != '$' || i + 1 >= n) {
      f.out.text.push_back(ch);
      ++i;
      continue;
    }
    const std::size_t c = i + 1;
    const char cc = t[c];
    std::optional<std::size_t> next;
    if (is_digit(cc)) {
      std::size_t d_end = digit_run_end(t, c);
      if (d_end + 1 < n && t[d_end] == '.') {
        std::size_t m_end = digit_run_end(t, d_end + 1);
        if (m_end > d_end + 1 && f.try_named(t.substr(c, m_end - c))) next = m_end;
      }
      if (!next) {
        if (auto num = parse_u64(t.substr(c, d_end - c)); num && *num < captures.size()) {
          f.insert_capture(*num);
          next = d_end;
        }
      }
    } else if (is_lower(cc) && c + 2 < n && t[c + 1] == '.') {
      const std::size_t d = c + 2;
      std::size_t e = d;
      bool scoped = false;
      if (is_digit(t[d])) {
        while (e < n && (is_digit(t[e]) || t[e] == '.')) ++e;
        while (e > d && t[e - 1] == '.') --e;
        scoped = true;
      } else if (is_alpha(t[d]) || t[d] == '_') {
        while (e < n && is_word(t[e])) ++e;
        scoped = true;
      }
      if (scoped && f.try_named(t.substr(c, e - c))) next = e;
      if (!next) next = by_name(c);
    } else if (is_alpha(cc) || cc == '_') {
      next = by_name(c);
    }
    if (next) {
      i = *next;
    } else {
      f.out.text.push_back('$');
      i = c;
    }
  }
  return std::move(f.out);
}

Substitution substitute_with_positions(std::string_view tmpl,
                                       const std::vector<std::string>& captures,
                                       const std::vector<std::optional<std::string>>& capture_names,
                                       const Compositions& compositions,
                                       const NamedValues& named_values,
                                       std::string_view fallback_text) {
  return substitute_with_positions(tmpl, captures, capture_names, compositions,
                                   lookup_in(named_values), fallback_text);
}

}  // namespace regex_analysis::engine
