// Evaluator of the floating-point math language.
#include "regex_analysis/expressions/float_expr.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "regex_analysis/expressions/expr_parser.hpp"
#include "regex_analysis/expressions/number_text.hpp"

namespace regex_analysis::expressions::float_expr {

namespace {

using Result = std::expected<double, std::string>;

// One row of the arity table. call() checks the argument count against it before any function
// runs, so each min_args of 1 or more is what guarantees that the first argument exists.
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

// Each rule calls the next tighter one: parse_compare, parse_add, parse_mul, the inherited
// parse_unary, parse_pow, then the inherited parse_primary, which returns to top() for a
// parenthesis.
class Parser : public expressions::ExprParser<Parser, double> {
 public:
  using ExprParser::ExprParser;

 private:
  // The base reaches top, below_unary, literal and name through a cast to this class, and they are
  // private here.
  friend ExprParser;

  Result top() { return parse_compare(); }

  // Comparisons bind loosest and answer 1 or 0.
  Result parse_compare() {
    // A chain runs from the left on the 1 or 0 of the step before: 3 > 2 > 1 becomes 1 > 1, which
    // is 0.
    return left_assoc(&Parser::parse_add, {"==", "!=", "<=", ">=", "<", ">"},
                      [](std::string_view op, double a, double b) -> Result {
                        // With a NaN on either side only "!=" holds.
                        bool holds = op == "==" ? a == b
                                     : op == "!=" ? a != b
                                     : op == "<=" ? a <= b
                                     : op == ">=" ? a >= b
                                     : op == "<"  ? a < b
                                                  : a > b;
                        return holds ? 1.0 : 0.0;
                      });
  }
  Result below_unary() { return parse_pow(); }

  Result parse_add() {
    // Left to right, so 7 - 2 - 1 is 4. The operands come from parse_mul, which makes * / % bind
    // tighter.
    return left_assoc(&Parser::parse_mul, {"+", "-"},
                      [](std::string_view op, double a, double b) -> Result { return op == "+" ? a + b : a - b; });
  }
  Result parse_mul() {
    // Operands are read by parse_unary, so a sign may follow the operator: 2 * -3 is -6.
    return left_assoc(&Parser::parse_unary, {"*", "/", "%"}, [](std::string_view op, double a, double b) -> Result {
      if (op == "*") return a * b;
      // Tested before dividing, so a zero divisor (-0.0 included) ends the evaluation with an
      // error instead of giving an infinity or a NaN.
      if (b == 0) return std::unexpected(std::string(op == "/" ? "division by zero" : "modulo by zero"));
      // fmod keeps the sign of the dividend: -7 % 3 is -1.
      return op == "/" ? a / b : std::fmod(a, b);
    });
  }
  Result parse_pow() {
    // The base is a primary without a sign, since parse_unary has already taken it: -2^2 is -(2^2)
    // = -4. The exponent goes back through parse_unary, so a long chain of ^ is counted by the
    // nesting guard too.
    auto base = parse_primary();
    if (!base) return base;
    if (!cur_.accept("^")) return base;
    auto exp = parse_unary();  // right-associative: 2^3^2 = 2^9; 2^-1 = 0.5
    if (!exp) return exp;
    return std::pow(*base, *exp);
  }

  static Result literal(const std::string& t) {
    if (int radix = expressions::literal_radix(t)) {
      // The two prefix characters are dropped, so "0xFF" is read as "FF" and gives 255. Going
      // through a big integer lets a literal exceed 64 bits and still round to a double; a bare
      // prefix leaves an empty text, which is refused.
      auto v = numbers::parse_unsigned_big(t.substr(2), radix);
      if (!v) return std::unexpected(fmt::format("invalid number '{}'", t));
      return numbers::big_to_double(*v);
    }
    double d = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), d);
    // This test must come first: an out-of-range number still moves ptr past its text, while text
    // that is no number leaves ptr at the start and is refused here.
    if (r.ptr != t.data() + t.size()) return std::unexpected(fmt::format("invalid number '{}'", t));
    // Beyond the range of a double: an overflow is an infinity, an
    // underflow a zero (from_chars leaves `d` untouched for both).
    if (r.ec == std::errc::result_out_of_range) return std::strtod(t.c_str(), nullptr);
    return d;
  }

  // Expects the cursor on the "(" after the name, as name() has checked. The name is looked up
  // before the arguments are read, so an unknown function is reported ahead of an error inside its
  // parentheses.
  Result call(const std::string& name, std::size_t pos) {
    const Function* f = nullptr;
    for (const auto& fn : kFunctions)
      if (fn.name == name) f = &fn;
    if (!f) return std::unexpected(fmt::format("unknown function '{}' at position {}", name, pos));
    // Each argument is a full expression, comparisons included: max(1 < 2, 0) is 1.
    auto parsed = cur_.arguments<double>([&] { return parse_compare(); });
    if (!parsed) return std::unexpected(parsed.error());
    const std::vector<double>& a = *parsed;
    int n = static_cast<int>(a.size());
    if (n < f->min_args || (f->max_args >= 0 && n > f->max_args)) {
      if (f->max_args < 0)
        return std::unexpected(fmt::format("{}() takes at least {} argument, got {}", name, f->min_args, n));
      // Printing min_args alone is enough because the rows with an upper limit have min_args equal
      // to max_args.
      return std::unexpected(fmt::format("{}() takes {} argument{}, got {}", name, f->min_args,
                                         f->min_args == 1 ? "" : "s", n));
    }
    double x = a[0];
    if (name == "abs") return std::fabs(x);
    if (name == "sqrt") return std::sqrt(x);
    if (name == "floor") return std::floor(x);
    if (name == "ceil") return std::ceil(x);
    if (name == "round") return std::round(x);  // halves away from zero
    // A NaN fails both tests and gives 0.
    if (name == "sign") return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0;
    if (name == "min" || name == "max") {
      double r = x;
      // fmin and fmax pass over a NaN when the other operand is a number, so a NaN argument does
      // not spoil the result.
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
    // Reached by "log10", the one table name without a branch above. A row added to kFunctions
    // needs its own branch before this line, or it would be computed as log10.
    return std::log10(x);
  }

  // A function call, or one of the constants.
  Result name(const std::string& id, std::size_t pos) {
    // The parenthesis decides before the constants do, so "PI(" is looked up as a function and
    // refused as unknown.
    if (cur_.is_op("(")) return call(id, pos);
    if (id == "PI") return std::numbers::pi;
    if (id == "E") return std::numbers::e;
    if (id == "TAU") return 2 * std::numbers::pi;
    return std::unexpected(fmt::format("unknown name '{}' at position {}", id, pos));
  }
};

}  // namespace

std::expected<double, std::string> evaluate(std::string_view expr, const RefResolver& refs) {
  // Built on the first call and shared by later ones. Two-character symbols stand before their
  // one-character beginnings, so "<=" is matched ahead of "<"; a new symbol has to keep that
  // order.
  static const std::vector<std::string_view> kOps = {"==", "!=", "<=", ">=", "<", ">", "+", "-",
                                                     "*",  "/",  "%",  "^",  "(", ")", ","};
  return expressions::evaluate_with<Parser>(expr, kOps, refs);
}

}  // namespace regex_analysis::expressions::float_expr
