// Signatures: from tokens, their keys, their ranking key and their hash.
#include "regex_analysis/discovery/signature.hpp"

#include <array>
#include <functional>

namespace regex_analysis::discovery {

namespace {

// Reduces tokens to a signature and converts its parts to and from text keys. Variable kinds are
// indexes into this table when a key is written, and the index found is cast back to a kind when a
// key is read, so the entries must stay in the order of VarKind.
constexpr std::array<std::string_view, 7> kVarNames = {"int", "float", "hex", "hexbytes", "path", "dirpath", "ident"};

// Any token kind not listed here yields nothing, and the caller then keeps the token's text as a
// literal.
std::optional<VarKind> var_of(TokenKind k) {
  switch (k) {
    case TokenKind::Int: return VarKind::Int;
    case TokenKind::Float: return VarKind::Float;
    case TokenKind::Hex: return VarKind::Hex;
    case TokenKind::HexBytes: return VarKind::HexBytes;
    case TokenKind::Dotted: return VarKind::Path;
    case TokenKind::FilePath: return VarKind::DirPath;
    case TokenKind::Ident: return VarKind::Ident;
    default: return std::nullopt;
  }
}

}  // namespace

// Mixes only the fields that equality compares, so equal signatures hash alike.
std::size_t SignatureHash::operator()(const Signature& sig) const {
  std::size_t h = 0xcbf29ce484222325ull;
  auto mix = [&](std::size_t v) { h = (h ^ v) * 0x100000001b3ull; };
  for (const SigPart& p : sig) {
    mix(static_cast<std::size_t>(p.type));
    if (p.type == SigPart::Type::Literal) mix(std::hash<std::string_view>{}(p.text));
    else if (p.type == SigPart::Type::Var) mix(static_cast<std::size_t>(p.var) + 16);
  }
  return h;
}

std::string_view var_kind_name(VarKind kind) { return kVarNames[static_cast<std::size_t>(kind)]; }

void tokens_to_signature_into(const std::vector<Token>& tokens, Signature& out) {
  out.clear();
  for (const Token& t : tokens) {
    if (t.kind == TokenKind::Space) {
      // Runs of whitespace tokens collapse into one part, which is why removing a single part at
      // each end is enough below.
      if (!out.empty() && out.back().type == SigPart::Type::Space) continue;
      out.push_back(SigPart::space());
    } else if (auto v = var_of(t.kind)) {
      out.push_back(SigPart::variable(*v));
    } else {
      out.push_back(SigPart::literal(t.text));
    }
  }
  // A signature of whitespace alone is emptied here, so the next line must check for emptiness
  // again.
  if (!out.empty() && out.back().type == SigPart::Type::Space) out.pop_back();
  if (!out.empty() && out.front().type == SigPart::Type::Space) out.erase(out.begin());
}

Signature tokens_to_signature(const std::vector<Token>& tokens) {
  Signature out;
  tokens_to_signature_into(tokens, out);
  return out;
}

std::string sig_part_to_key(const SigPart& part) {
  switch (part.type) {
    // The prefix keeps a literal S, written "L:S", distinct from the whitespace key "S".
    case SigPart::Type::Literal: return "L:" + part.text;
    case SigPart::Type::Space: return "S";
    case SigPart::Type::Var: return "V:" + std::string(var_kind_name(part.var));
  }
  return {};
}

std::optional<SigPart> sig_part_from_key(std::string_view key) {
  if (key == "S") return SigPart::space();
  // Everything after the first two characters is text, so "L:V:int" reads back as the literal
  // "V:int".
  if (key.starts_with("L:")) return SigPart::literal(std::string(key.substr(2)));
  if (key.starts_with("V:")) {
    const std::string_view name = key.substr(2);
    for (std::size_t i = 0; i < kVarNames.size(); ++i)
      if (kVarNames[i] == name) return SigPart::variable(static_cast<VarKind>(i));
  }
  return std::nullopt;
}

// For user, space, =, integer, ms the key is "user =": the join adds a space even where the line
// had none. A signature that starts with a variable gives an empty key.
std::string sig_prefix_key(const Signature& sig) {
  std::string out;
  bool first = true;
  for (const SigPart& p : sig) {
    if (p.type == SigPart::Type::Var) break;
    if (p.type == SigPart::Type::Space) continue;
    if (!first) out.push_back(' ');
    out += p.text;
    first = false;
  }
  return out;
}

}  // namespace regex_analysis::discovery
