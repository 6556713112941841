// Pattern building from a signature.
#include "regex_analysis/discovery/sig_regex.hpp"

#include <map>
#include <optional>
#include <string_view>

namespace regex_analysis::discovery {

namespace {

// Writes a signature out as an anchored pattern, part by part. While walking, it remembers the
// latest literal in lower case, because the name of a variable's group depends on that word as
// well as on its kind. A count per base name then numbers the repeats. The characters listed here
// get a backslash when they occur in literal text.
constexpr std::string_view kEscaped = "\\.+*?()|[]{}^$#&-~!<>=";

// Inner groups are non-capturing, so each variable adds just its one named group.
std::string_view kind_pattern(VarKind k) {
  switch (k) {
    case VarKind::Int: return "\\d+";
    case VarKind::Float: return "\\d+(?:\\.\\d+)?";
    case VarKind::Hex: return "0[xX][0-9A-Fa-f]+";
    case VarKind::HexBytes: return "(?:[0-9A-Fa-f]{2}\\s*)+";
    case VarKind::Path: return "[A-Za-z_]\\w*(?:\\.[A-Za-z_]\\w*)*";
    case VarKind::DirPath: return "[/\\\\~][\\w/\\\\.~_-]+";
    case VarKind::Ident: return "[A-Za-z_]\\w*";
  }
  return {};
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "at" must match as a whole word, so "format" does not count, while "addr" may stand anywhere in
// the literal.
bool addr_like(const std::optional<std::string>& prev) {
  return prev && (prev->find("addr") != std::string::npos || *prev == "at");
}

std::string_view base_name(VarKind k, std::size_t index, const std::optional<std::string>& prev) {
  switch (k) {
    case VarKind::Int:
      // The first matching rule wins: "addrport" gives "port", not "addr".
      if (prev && prev->ends_with("port")) return "port";
      if (addr_like(prev)) return "addr";
      if (prev && (prev->find("len") != std::string::npos || prev->find("size") != std::string::npos)) return "len";
      return "n";
    // The index counts all signature parts, spaces and literals included.
    case VarKind::Float: return index < 5 ? "time" : "val";
    case VarKind::Hex: return addr_like(prev) ? "addr" : "val";
    case VarKind::HexBytes: return "payload";
    case VarKind::Path: return "path";
    case VarKind::DirPath: return "file";
    case VarKind::Ident: return "id";
  }
  return "n";
}

}  // namespace

std::string sig_to_regex_inner(const Signature& sig, bool open_ended) {
  std::string out = "^";
  std::map<std::string, unsigned, std::less<>> uses;
  std::optional<std::string> prev;
  for (std::size_t i = 0; i < sig.size(); ++i) {
    const SigPart& p = sig[i];
    switch (p.type) {
      case SigPart::Type::Literal:
        for (char c : p.text) {
          if (kEscaped.find(c) != std::string_view::npos) out.push_back('\\');
          out.push_back(c);
        }
        // Spaces and variables leave this word in place. The literal Port followed by two spaced
        // integers gives ^Port\s+(?P<port>\d+)\s+(?P<port2>\d+), plus the end anchor when closed.
        prev = ascii_lower(p.text);
        break;
      case SigPart::Type::Space:
        out += "\\s+";
        break;
      case SigPart::Type::Var: {
        std::string name(base_name(p.var, i, prev));
        const unsigned k = ++uses[name];
        if (k >= 2) name += std::to_string(k);
        out += "(?P<";
        out += name;
        out += '>';
        out += kind_pattern(p.var);
        out += ')';
        break;
      }
    }
  }
  if (!open_ended) out.push_back('$');
  return out;
}

}  // namespace regex_analysis::discovery
