// The recursive-descent frame that both math languages parse with: the
// token cursor, the nesting guard and the capture references, and the rules
// their grammars share (the whole expression, left-associative operator
// levels, unary signs, primary terms) and the evaluate entry.
#pragma once

#include <expected>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "regex_analysis/expressions/expr_lexer.hpp"

namespace regex_analysis::expressions {

// `Language` (deriving from ExprParser<Language, T>) supplies
//   Result top()                                  its lowest-precedence rule,
//   Result below_unary()                          the rule unary signs apply to,
//   Result literal(const std::string& text)       a number literal,
//   Result name(const std::string& n, size_t pos) a name just read (a call
//                                                 reads its arguments with
//                                                 cur_.arguments).
template <class Language, class T>
class ExprParser {
 public:
  using Result = std::expected<T, std::string>;
  using Resolver = std::function<Result(std::string_view ref)>;

  ExprParser(TokenCursor cur, const Resolver& refs) : cur_(std::move(cur)), refs_(refs) {}

  Result run() {
    auto v = self().top();
    if (!v) return v;
    if (cur_.peek().kind != TokKind::End) return std::unexpected(cur_.unexpected());
    return v;
  }

 protected:
  // next (op next)*, each step combined by `apply(op, lhs, rhs)`, which
  // answers a Result.
  template <class Apply>
  Result left_assoc(Result (Language::*next)(), std::initializer_list<std::string_view> ops, Apply apply) {
    auto lhs = (self().*next)();
    if (!lhs) return lhs;
    for (;;) {
      std::string_view found;
      for (auto op : ops)
        if (cur_.is_op(op)) found = op;
      if (found.empty()) return lhs;
      cur_.next();
      auto rhs = (self().*next)();
      if (!rhs) return rhs;
      auto r = apply(found, *lhs, *rhs);
      if (!r) return r;
      lhs = std::move(r);
    }
  }

  Result parse_unary() {
    DepthGuard guard(depth_);
    if (guard.too_deep()) return std::unexpected(std::string(kTooDeep));
    if (cur_.accept("-")) {
      auto v = parse_unary();
      if (!v) return v;
      return T(-*v);
    }
    if (cur_.accept("+")) return parse_unary();
    return self().below_unary();
  }

  Result parse_primary() {
    const auto& t = cur_.peek();
    switch (t.kind) {
      case TokKind::Number: {
        auto text = t.text;
        cur_.next();
        return self().literal(text);
      }
      case TokKind::Ref: {
        auto ref = t.text;
        cur_.next();
        return refs_(ref);
      }
      case TokKind::Name: {
        auto name = t.text;
        auto pos = t.pos;
        cur_.next();
        return self().name(name, pos);
      }
      case TokKind::Op:
        if (cur_.accept("(")) {
          auto v = self().top();
          if (!v) return v;
          if (auto e = cur_.expect_op(")"); !e.empty()) return std::unexpected(e);
          return v;
        }
        [[fallthrough]];
      default:
        return std::unexpected(cur_.unexpected());
    }
  }

  TokenCursor cur_;
  int depth_ = 0;
  const Resolver& refs_;

 private:
  Language& self() { return static_cast<Language&>(*this); }
};

// Tokenizes `expr` with the language's operator symbols (longest first) and
// parses it whole. An expression with no token answers "empty expression".
// `extra` goes to the parser's constructor after the references.
template <class Parser, class... Extra>
typename Parser::Result evaluate_with(std::string_view expr, const std::vector<std::string_view>& ops,
                                      const typename Parser::Resolver& refs, Extra&&... extra) {
  auto toks = tokenize(expr, ops);
  if (!toks) return std::unexpected(toks.error());
  if (toks->size() == 1) return std::unexpected(std::string("empty expression"));
  Parser p(TokenCursor(std::move(*toks)), refs, std::forward<Extra>(extra)...);
  return p.run();
}

}  // namespace regex_analysis::expressions
