// Token signatures of pattern discovery: a line reduced to its literal
// texts, whitespace runs and kinds of variable values; their text keys (the
// form in which proposals carry them to the interface and back) and the
// ranking key of a signature.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/discovery/tokenizer.hpp"

namespace regex_analysis::discovery {

enum class VarKind { Int, Float, Hex, HexBytes, Path, DirPath, Ident };

struct SigPart {
  enum class Type { Literal, Space, Var };
  Type type = Type::Space;
  std::string text;             // Literal only
  VarKind var = VarKind::Int;   // Var only

  static SigPart literal(std::string t) { return SigPart{Type::Literal, std::move(t), VarKind::Int}; }
  static SigPart space() { return SigPart{}; }
  static SigPart variable(VarKind k) { return SigPart{Type::Var, {}, k}; }

  bool operator==(const SigPart& o) const {
    if (type != o.type) return false;
    if (type == Type::Literal) return text == o.text;
    if (type == Type::Var) return var == o.var;
    return true;
  }
};

using Signature = std::vector<SigPart>;

struct SignatureHash {
  std::size_t operator()(const Signature& sig) const;
};

// The key name of a variable kind ("int", "float", ...).
std::string_view var_kind_name(VarKind kind);

Signature tokens_to_signature(const std::vector<Token>& tokens);
// The same into `out` (cleared first).
void tokens_to_signature_into(const std::vector<Token>& tokens, Signature& out);

// "L:" + text, "S", or "V:" + kind name.
std::string sig_part_to_key(const SigPart& part);
// The inverse of `sig_part_to_key`; nothing for a key it never makes.
std::optional<SigPart> sig_part_from_key(std::string_view key);
// The literal texts before the first variable part, joined by single spaces.
std::string sig_prefix_key(const Signature& sig);

}  // namespace regex_analysis::discovery
