// Evaluator of the floating-point math language.
#include "regex_analysis/expressions/float_expr.hpp"

#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "regex_analysis/expressions/expr_lexer.hpp"
#include "regex_analysis/expressions/number_text.hpp"

namespace regex_analysis::float_expr {

namespace {

using expressions::TokKind;
using expressions::TokenCursor;
using Result = std::expected<double, std::string>;

struct Function {
  std::string_view name;
  int min_args, max_args;  // max -1: any number
};

// The function table of the language.
constexpr Function kFunctions[] = {
    {"abs", 1, 1},  {"sqrt", 1, 1}, {"floor", 1, 1}, {"ceil", 1, 1}, {"round", 1, 1},
    {"sign", 1, 1}, {"min", 1, -1}, {"max", 1, -1},  {"sin", 1, 1},  {"cos", 1, 1},
    {"tan", 1, 1},  {"asin", 1, 1}, {"acos", 1, 1},  {"atan", 1, 1}, {"atan2", 2, 2},
    {"exp", 1, 1},  {"ln", 1, 1},   {"log2", 1, 1},  {"log10", 1, 1},
};

class Parser {
 public:
  Parser(TokenCursor cur, const RefResolver& refs) : cur_(std::move(cur)), refs_(refs) {}

  Result run() {
    auto v = parse_add();
    if (!v) return v;
    if (cur_.peek().kind != TokKind::End) return std::unexpected(cur_.unexpected());
    return v;
  }

 private:
  Result parse_add() {
    auto lhs = parse_mul();
    if (!lhs) return lhs;
    for (;;) {
      bool plus = cur_.is_op("+");
      if (!plus && !cur_.is_op("-")) return lhs;
      cur_.next();
      auto rhs = parse_mul();
      if (!rhs) return rhs;
      *lhs = plus ? *lhs + *rhs : *lhs - *rhs;
    }
  }
  Result parse_mul() {
    auto lhs = parse_unary();
    if (!lhs) return lhs;
    for (;;) {
      std::string op;
      for (auto o : {"*", "/", "%"})
        if (cur_.is_op(o)) op = o;
      if (op.empty()) return lhs;
      cur_.next();
      auto rhs = parse_unary();
      if (!rhs) return rhs;
      if (op == "*") {
        *lhs *= *rhs;
      } else {
        if (*rhs == 0) return std::unexpected(std::string(op == "/" ? "division by zero" : "modulo by zero"));
        *lhs = op == "/" ? *lhs / *rhs : std::fmod(*lhs, *rhs);
      }
    }
  }
  Result parse_unary() {
    expressions::DepthGuard guard(depth_);
    if (guard.too_deep()) return std::unexpected(std::string(expressions::kTooDeep));
    if (cur_.accept("-")) {
      auto v = parse_unary();
      if (!v) return v;
      return -*v;
    }
    if (cur_.accept("+")) return parse_unary();
    return parse_pow();
  }
  Result parse_pow() {
    auto base = parse_primary();
    if (!base) return base;
    if (!cur_.accept("^")) return base;
    auto exp = parse_unary();  // right-associative: 2^3^2 = 2^9; 2^-1 = 0.5
    if (!exp) return exp;
    return std::pow(*base, *exp);
  }

  static Result literal(const std::string& t) {
    if (int radix = expressions::literal_radix(t)) {
      auto v = numbers::parse_unsigned_big(t.substr(2), radix);
      if (!v) return std::unexpected(fmt::format("invalid number '{}'", t));
      return numbers::big_to_double(*v);
    }
    double d = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), d);
    if (r.ptr != t.data() + t.size()) return std::unexpected(fmt::format("invalid number '{}'", t));
    return d;
  }

  Result call(const std::string& name, std::size_t pos) {
    const Function* f = nullptr;
    for (const auto& fn : kFunctions)
      if (fn.name == name) f = &fn;
    if (!f) return std::unexpected(fmt::format("unknown function '{}' at position {}", name, pos));
    auto parsed = cur_.arguments<double>([&] { return parse_add(); });
    if (!parsed) return std::unexpected(parsed.error());
    const std::vector<double>& a = *parsed;
    int n = static_cast<int>(a.size());
    if (n < f->min_args || (f->max_args >= 0 && n > f->max_args)) {
      if (f->max_args < 0)
        return std::unexpected(fmt::format("{}() takes at least {} argument, got {}", name, f->min_args, n));
      return std::unexpected(fmt::format("{}() takes {} argument{}, got {}", name, f->min_args,
                                         f->min_args == 1 ? "" : "s", n));
    }
    double x = a[0];
    if (name == "abs") return std::fabs(x);
    if (name == "sqrt") return std::sqrt(x);
    if (name == "floor") return std::floor(x);
    if (name == "ceil") return std::ceil(x);
    if (name == "round") return std::round(x);  // halves away from zero
    if (name == "sign") return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0;
    if (name == "min" || name == "max") {
      double r = x;
      for (double v : a) r = name == "min" ? std::fmin(r, v) : std::fmax(r, v);
      return r;
    }
    if (name == "sin") return std::sin(x);
    if (name == "cos") return std::cos(x);
    if (name == "tan") return std::tan(x);
    if (name == "asin") return std::asin(x);
    if (name == "acos") return std::acos(x);
    if (name == "atan") return std::atan(x);
    if (name == "atan2") return std::atan2(x, a[1]);
    if (name == "exp") return std::exp(x);
    if (name == "ln") return std::log(x);
    if (name == "log2") return std::log2(x);
    return std::log10(x);
  }

  Result parse_primary() {
    const auto& t = cur_.peek();
    switch (t.kind) {
      case TokKind::Number: {
        auto text = t.text;
        cur_.next();
        return literal(text);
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
        if (cur_.is_op("(")) return call(name, pos);
        if (name == "PI") return std::numbers::pi;
        if (name == "E") return std::numbers::e;
        if (name == "TAU") return 2 * std::numbers::pi;
        return std::unexpected(fmt::format("unknown name '{}' at position {}", name, pos));
      }
      case TokKind::Op:
        if (cur_.accept("(")) {
          auto v = parse_add();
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
  const RefResolver& refs_;
};

}  // namespace

std::expected<double, std::string> evaluate(std::string_view expr, const RefResolver& refs) {
  static const std::vector<std::string_view> kOps = {"+", "-", "*", "/", "%", "^", "(", ")", ","};
  auto toks = expressions::tokenize(expr, kOps);
  if (!toks) return std::unexpected(toks.error());
  if (toks->size() == 1) return std::unexpected(std::string("empty expression"));
  Parser p(TokenCursor(std::move(*toks)), refs);
  return p.run();
}

}  // namespace regex_analysis::float_expr
