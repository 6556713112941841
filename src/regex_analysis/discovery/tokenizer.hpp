// The line tokeniser of pattern discovery: one forward scan over a line's
// bytes into words, numbers, paths, punctuation and whitespace runs, then a
// pass that joins runs of two-hex-digit tokens into one hex-bytes token.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace regex_analysis::discovery {

enum class TokenKind { Word, Int, Float, Hex, HexBytes, Ident, Dotted, FilePath, Punct, Space, Other };

struct Token {
  std::string text;
  TokenKind kind = TokenKind::Other;
  bool operator==(const Token&) const = default;
};

// The tokens of `line` in line order. A non-ASCII UTF-8 character is one
// `Other` token holding the whole character.
std::vector<Token> tokenize(std::string_view line);

// The same into `out` (cleared first), reusing its storage.
void tokenize_into(std::string_view line, std::vector<Token>& out);

}  // namespace regex_analysis::discovery
