// Tokens of the two math languages: number literals (decimal with fraction and
// exponent, 0x, 0b, 0o), names, capture references ($1, $addr, $a.1) and
// operator symbols.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace regex_analysis::expressions {

enum class TokKind { Number, Name, Ref, Op, End };

struct Token {
  TokKind kind;
  std::string text;  // literal, name, reference (without "$") or operator
  std::size_t pos;   // byte offset in the expression
};

// The base that a number literal's "0x", "0b" or "0o" prefix (either case)
// gives: 16, 2 or 8; 0 when it has none.
int literal_radix(std::string_view literal);

// `ops` lists the operator symbols of the language, longest first.
std::expected<std::vector<Token>, std::string> tokenize(std::string_view expr,
                                                        const std::vector<std::string_view>& ops);

// A parse cursor over the tokens with the shared error texts.
class TokenCursor {
 public:
  explicit TokenCursor(std::vector<Token> toks) : toks_(std::move(toks)) {}
  const Token& peek() const { return toks_[i_]; }
  const Token& next() { return toks_[i_ < toks_.size() - 1 ? i_++ : i_]; }
  bool is_op(std::string_view op) const {
    return peek().kind == TokKind::Op && peek().text == op;
  }
  bool accept(std::string_view op) {
    if (!is_op(op)) return false;
    next();
    return true;
  }
  // "unexpected end of expression" / "unexpected 'x' at position N"
  std::string unexpected() const;
  std::string expect_op(std::string_view op);  // empty when found and consumed

  // A call's argument list: "(", arguments separated by ",", ")";
  // `argument` parses one and answers it as a std::expected.
  template <class T, class F>
  std::expected<std::vector<T>, std::string> arguments(F&& argument) {
    if (auto e = expect_op("("); !e.empty()) return std::unexpected(e);
    std::vector<T> args;
    if (!is_op(")")) {
      for (;;) {
        auto v = argument();
        if (!v) return std::unexpected(std::move(v.error()));
        args.push_back(std::move(*v));
        if (!accept(",")) break;
      }
    }
    if (auto e = expect_op(")"); !e.empty()) return std::unexpected(e);
    return args;
  }

 private:
  std::vector<Token> toks_;
  std::size_t i_ = 0;
};

// Nesting deeper than this (parentheses, unary signs, powers) is refused, so
// that a long expression cannot exhaust the stack.
inline constexpr int kMaxNesting = 200;
inline constexpr const char* kTooDeep = "expression nested too deeply";

// Counts one level of nesting for as long as it lives.
class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  bool too_deep() const { return depth_ > kMaxNesting; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace regex_analysis::expressions
