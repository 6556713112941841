#include "line_search/required_literal.hpp"

#include <cctype>

namespace line_search {
namespace {

bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Flags that change how text is compared (case, white space) anywhere.
bool has_text_flags(std::string_view p) {
  for (std::size_t i = p.find("(?"); i != std::string_view::npos; i = p.find("(?", i + 2)) {
    for (std::size_t j = i + 2; j < p.size(); ++j) {
      char c = p[j];
      if (c == 'i' || c == 'x') return true;
      if (!(std::isalpha(static_cast<unsigned char>(c)) || c == '-' || c == '^')) break;
    }
  }
  return false;
}

// Index just past the class whose members start at `j` (after "[", "^"
// and a leading "]"); POSIX classes such as [:alpha:] are members.
std::size_t class_end(std::string_view p, std::size_t j) {
  for (; j < p.size() && p[j] != ']'; ++j) {
    if (p[j] == '\\') {
      ++j;
    } else if (p[j] == '[' && j + 1 < p.size() && p[j + 1] == ':') {
      auto close = p.find(":]", j + 2);
      if (close != std::string_view::npos) j = close + 1;
    }
  }
  return std::min(j + 1, p.size());
}

// Index just past the group that starts at `i`.
std::size_t skip_nested(std::string_view p, std::size_t i) {
  int depth = 0;
  bool in_class = false;
  for (; i < p.size(); ++i) {
    char c = p[i];
    if (c == '\\') {
      ++i;
    } else if (in_class) {
      if (c == '[' && i + 1 < p.size() && p[i + 1] == ':') {
        auto close = p.find(":]", i + 2);
        if (close != std::string_view::npos) i = close + 1;
      } else if (c == ']') {
        in_class = false;
      }
    } else if (c == '[') {
      in_class = true;
      if (i + 1 < p.size() && p[i + 1] == '^') ++i;
      if (i + 1 < p.size() && p[i + 1] == ']') ++i;  // a leading ] is a member
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return i + 1;
    }
  }
  return p.size();
}

// Index just past the escape at `i` (a backslash and a letter or digit)
// and its argument.
std::size_t skip_escape(std::string_view p, std::size_t i) {
  static constexpr std::string_view no_argument = "bBdDwWsSAzZGKhHvVRXNnrtfeaE";
  char e = p[i + 1];
  i += 2;
  if (no_argument.find(e) != std::string_view::npos) return i;
  if (e == 'c') return std::min(i + 1, p.size());  // \cX: a control character
  if (e >= '0' && e <= '9') {
    while (i < p.size() && std::isdigit(static_cast<unsigned char>(p[i]))) ++i;
    return i;
  }
  if (i < p.size() && (p[i] == '{' || p[i] == '<' || p[i] == '\'')) {
    char close = p[i] == '{' ? '}' : p[i] == '<' ? '>' : '\'';
    auto end = p.find(close, i + 1);
    return end == std::string_view::npos ? p.size() : end + 1;
  }
  // \xHH, \uHHHH, \pL, \g1, \g-1 and the like: the letters and digits after it.
  if (i < p.size() && (p[i] == '-' || p[i] == '+')) ++i;
  while (i < p.size() && is_alnum(p[i])) ++i;
  return i;
}

// Whether `body` has a "|" outside its groups and classes.
bool has_top_level_bar(std::string_view body) {
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '\\') ++i;
    else if (c == '|') return true;
    else if (c == '(') i = skip_nested(body, i) - 1;
    else if (c == '[') {
      std::size_t j = i + 1;
      if (j < body.size() && body[j] == '^') ++j;
      if (j < body.size() && body[j] == ']') ++j;
      i = class_end(body, j) - 1;
    }
  }
  return false;
}

// The plain text every match of the group `g` (from its "(" to its ")")
// begins with: a capturing, named or non-capturing group without a "|" of
// its own; nothing for other groups (look-arounds, flags and the like).
std::string group_prefix(std::string_view g) {
  if (g.size() < 2 || g.back() != ')') return {};
  std::size_t at = 1;
  if (g[1] == '?') {
    if (g.size() > 3 && g[2] == ':') {
      at = 3;
    } else {
      std::size_t name = g.size() > 3 && g[2] == 'P' && g[3] == '<' ? 4 : g.size() > 2 && g[2] == '<' ? 3 : 0;
      if (name == 0 || name >= g.size() || !(std::isalpha(static_cast<unsigned char>(g[name])) || g[name] == '_'))
        return {};
      const std::size_t close = g.find('>', name);
      if (close == std::string_view::npos) return {};
      at = close + 1;
    }
  }
  const std::string_view body = g.substr(at, g.size() - 1 - at);
  if (has_top_level_bar(body)) return {};
  std::string prefix;
  std::size_t last_atom = 0;
  for (std::size_t i = 0; i < body.size();) {
    const char c = body[i];
    if (c == '*' || c == '?' || (c == '{' && i + 1 < body.size() && (body[i + 1] == '0' || body[i + 1] == ',')))
      prefix.resize(last_atom);  // the last atom may be absent
    if (std::string_view(".^$|()[]{}*+?").find(c) != std::string_view::npos) break;
    if (c == '\\') {
      if (i + 1 >= body.size() || is_alnum(body[i + 1]) || static_cast<unsigned char>(body[i + 1]) >= 0x80) break;
      last_atom = prefix.size();
      prefix += body[i + 1];
      i += 2;
      continue;
    }
    last_atom = prefix.size();
    std::size_t len = 1;
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0xF0) len = 4;
    else if (b >= 0xE0) len = 3;
    else if (b >= 0xC0) len = 2;
    prefix.append(body.substr(i, len));
    i += len;
  }
  return prefix;
}

}  // namespace

std::optional<std::string> required_literal(std::string_view p) {
  if (has_text_flags(p) || p.find("\\Q") != std::string_view::npos) return std::nullopt;
  std::string best, run;
  std::size_t last_atom = 0;  // start of the last atom within `run`
  auto end_run = [&] {
    if (run.size() > best.size()) best = run;
    run.clear();
    last_atom = 0;
  };
  std::size_t i = 0;
  while (i < p.size()) {
    char c = p[i];
    switch (c) {
      case '|':
        return std::nullopt;  // a top-level alternation requires nothing
      case '(': {
        // The run goes on into the text a group begins with, when the
        // group is there exactly once.
        const std::size_t end = skip_nested(p, i);
        const bool once = end >= p.size() || std::string_view("*?{+").find(p[end]) == std::string_view::npos;
        if (once) run += group_prefix(p.substr(i, end - i));
        end_run();
        i = end;
        continue;
      }
      case '[': {
        end_run();
        std::size_t j = i + 1;
        if (j < p.size() && p[j] == '^') ++j;
        if (j < p.size() && p[j] == ']') ++j;
        i = class_end(p, j);
        continue;
      }
      case '.': case '^': case '$':
        end_run();
        ++i;
        continue;
      case '*': case '?': case '{': case '+': {
        bool optional = c == '*' || c == '?' || (c == '{' && i + 1 < p.size() && (p[i + 1] == '0' || p[i + 1] == ','));
        if (optional && last_atom < run.size()) run.resize(last_atom);
        end_run();
        if (c == '{') {
          auto close = p.find('}', i);
          i = close == std::string_view::npos ? p.size() : close + 1;
        } else {
          ++i;
        }
        continue;
      }
      case '\\': {
        if (i + 1 >= p.size()) return std::nullopt;
        char e = p[i + 1];
        if (is_alnum(e) || static_cast<unsigned char>(e) >= 0x80) {
          // A class, an anchor, a coded character or a back-reference: not
          // plain text, and neither is its argument.
          end_run();
          i = skip_escape(p, i);
          continue;
        }
        last_atom = run.size();
        run += e;
        i += 2;
        continue;
      }
      default: {
        last_atom = run.size();
        // One atom is one whole UTF-8 character.
        std::size_t len = 1;
        auto b = static_cast<unsigned char>(c);
        if (b >= 0xF0) len = 4;
        else if (b >= 0xE0) len = 3;
        else if (b >= 0xC0) len = 2;
        run.append(p.substr(i, len));
        i += len;
        continue;
      }
    }
  }
  end_run();
  if (best.size() < kMinRequiredLiteral) return std::nullopt;
  return best;
}

}  // namespace line_search
