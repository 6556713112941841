// Signature encoding: "S" a space, "V" and the kind's number a variable,
// "L", a two-byte length and the text a literal (a line is at most 4,000
// bytes, so every literal fits).
#include "regex_analysis/discovery/signature_code.hpp"

#include <cstdint>

namespace regex_analysis::discovery {

namespace {

// Sets v only when it returns true. Word, Punct and Other tokens reach the default and are encoded
// as literals; Space is handled by encode_signature before this call.
bool var_of(TokenKind k, VarKind& v) {
  switch (k) {
    case TokenKind::Int: v = VarKind::Int; return true;
    case TokenKind::Float: v = VarKind::Float; return true;
    case TokenKind::Hex: v = VarKind::Hex; return true;
    case TokenKind::HexBytes: v = VarKind::HexBytes; return true;
    case TokenKind::Dotted: v = VarKind::Path; return true;
    case TokenKind::FilePath: v = VarKind::DirPath; return true;
    case TokenKind::Ident: v = VarKind::Ident; return true;
    default: return false;
  }
}

}  // namespace

bool encode_signature(const std::vector<Token>& tokens, std::string& out) {
  out.clear();
  bool literal = false;
  bool pending_space = false;
  for (const Token& t : tokens) {
    if (t.kind == TokenKind::Space) {
      // A space counts only once something has been written, so leading whitespace is dropped.
      // Trailing whitespace vanishes too, because the S waits for the next token.
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back('S');
    pending_space = false;
    VarKind v;
    if (var_of(t.kind, v)) {
      out.push_back('V');
      out.push_back(static_cast<char>('0' + static_cast<int>(v)));
    } else {
      const auto n = static_cast<std::uint16_t>(t.text.size());
      out.push_back('L');
      // Low byte first: a text of 300 bytes (0x012C) is stored as 2C 01, and "=" becomes L, 1, 0,
      // "=".
      out.push_back(static_cast<char>(n & 0xFF));
      out.push_back(static_cast<char>(n >> 8));
      out.append(t.text, 0, n);
      literal = true;
    }
  }
  return literal;
}

Signature decode_signature(std::string_view code) {
  // Expects the whole output of encode_signature. The length prefix lets a literal contain the
  // letters S, V or L without being taken for a marker.
  Signature sig;
  std::size_t i = 0;
  while (i < code.size()) {
    const char c = code[i++];
    if (c == 'S') {
      sig.push_back(SigPart::space());
    } else if (c == 'V') {
      sig.push_back(SigPart::variable(static_cast<VarKind>(code[i++] - '0')));
    } else {
      // The casts to unsigned char prevent sign extension: where char is signed, a length byte of
      // 200 would otherwise widen to a negative number.
      const std::size_t n = static_cast<unsigned char>(code[i]) | (static_cast<std::size_t>(static_cast<unsigned char>(code[i + 1])) << 8);
      i += 2;
      sig.push_back(SigPart::literal(std::string(code.substr(i, n))));
      i += n;
    }
  }
  return sig;
}

}  // namespace regex_analysis::discovery
