// Evaluator of the integer math language over GMP integers.
#include "regex_analysis/expressions/bigint_expr.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include <fmt/format.h>

#include "util/unicode_space.hpp"
#include "regex_analysis/expressions/expr_parser.hpp"
#include "regex_analysis/expressions/number_text.hpp"

namespace regex_analysis::expressions::bigint_expr {

std::optional<mpz_class> parse_capture_value(std::string_view text, std::string_view base) {
  std::string_view t = util::trim_unicode(text);
  if (t.size() > 1) {
    // A prefix wins over `base`: "0b11" with base "hex" reads as binary 3, not as the hex digits
    // 0b11.
    auto pre = t.substr(0, 2);
    if (pre == "0x" || pre == "0X" || pre == "&h" || pre == "&H")
      return numbers::parse_unsigned_big(t.substr(2), 16);
    if (pre == "0b" || pre == "0B" || pre == "&b" || pre == "&B")
      return numbers::parse_unsigned_big(t.substr(2), 2);
    if (pre == "0o" || pre == "0O") return numbers::parse_unsigned_big(t.substr(2), 8);
  }
  int b = 10;
  if (base == "hex" || base == "hexadecimal") b = 16;
  else if (base == "octal") b = 8;
  else if (base == "binary") b = 2;
  return numbers::parse_unsigned_big(t, b);
}

namespace {

using Result = std::expected<mpz_class, std::string>;

// Guards against results that would exhaust memory or time (a choice of
// ours): every operator is checked by the size of what it would give.
constexpr unsigned long kMaxBits = 1ul << 24;

// The sign is ignored and zero counts as one bit: bits_of(-8) is 4 and bits_of(0) is 1.
std::size_t bits_of(const mpz_class& v) { return mpz_sizeinbase(v.get_mpz_t(), 2); }

Result too_large() { return std::unexpected(std::string("result too large")); }

// Bytes a value of `bits` bits holds: its limbs and GMP's header.
std::uint64_t bytes_for_bits(std::uint64_t bits) { return (bits + 63) / 64 * 8 + 16; }

// One evaluation, computed while it is parsed, with no tree in between. Each parse_ method handles
// one precedence level and takes its operands from the next tighter one, from parse_or down to
// parse_pow, so `1 | 2 + 3` groups as `1 | (2 + 3)`. An operator checks its operands, reserves
// room and only then calls GMP.
class Parser : public expressions::ExprParser<Parser, mpz_class> {
 public:
  Parser(expressions::TokenCursor cur, const Resolver& refs, const std::atomic<bool>* cancel, BigBudget* budget)
      : ExprParser(std::move(cur), refs), cancel_(cancel), budget_(budget) {}
  ~Parser() {
    // Runs after an error as well as after a value. Until then the room of intermediate results
    // stays counted, even when their values are gone.
    if (budget_) budget_->release(held_);
  }
  // A copy would carry the same held_ and release it a second time.
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

 private:
  friend ExprParser;
  const std::atomic<bool>* cancel_;
  BigBudget* budget_;
  std::uint64_t held_ = 0;  // what this evaluation reserved; given back at its end

  // The costly operators look at the cancel flag first.
  bool cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }
  static Result stopped() { return std::unexpected(std::string("cancelled")); }

  // Reserves room for a result of at most `bits` bits before GMP makes it,
  // twice that where GMP works in scratch space of the result's size
  // (products, powers, quotients). False when the node's budget has no
  // such room: the operation is then refused as too large.
  bool room(std::uint64_t bits, bool scratch = false) {
    // Without a budget only the kMaxBits checks of the operators limit the size.
    if (!budget_) return true;
    // For 100 bits with scratch: two limbs are 16 bytes, 32 with the header, 64 when doubled.
    const std::uint64_t bytes = bytes_for_bits(bits) * (scratch ? 2 : 1);
    if (!budget_->reserve(bytes)) return false;
    // Counted only once the reserve has succeeded, so the destructor gives back exactly what was
    // taken.
    held_ += bytes;
    return true;
  }
  static std::uint64_t wider(const mpz_class& a, const mpz_class& b) { return std::max(bits_of(a), bits_of(b)); }

  Result top() { return parse_or(); }
  Result below_unary() { return parse_primary(); }
  // The language has no named constants: a name must be a known function followed by "(".
  Result name(const std::string& n, std::size_t pos) { return call(n, pos); }

  Result parse_or() {
    return left_assoc(&Parser::parse_xor, {"|"}, [this](auto, const mpz_class& a, const mpz_class& b) -> Result {
      if (!room(wider(a, b) + 1)) return too_large();
      return mpz_class(a | b);
    });
  }
  Result parse_xor() {
    return left_assoc(&Parser::parse_and, {"^"}, [this](auto, const mpz_class& a, const mpz_class& b) -> Result {
      if (!room(wider(a, b) + 1)) return too_large();
      return mpz_class(a ^ b);
    });
  }
  Result parse_and() {
    return left_assoc(&Parser::parse_shift, {"&"}, [this](auto, const mpz_class& a, const mpz_class& b) -> Result {
      // Negative operands act as two's complement, where the result can be one bit wider than
      // either: -3 & -2 is -4, three bits from two operands of two bits.
      if (!room(wider(a, b) + 1)) return too_large();
      return mpz_class(a & b);
    });
  }
  Result parse_shift() {
    return left_assoc(&Parser::parse_add, {"<<", ">>"},
                      [this](std::string_view op, const mpz_class& a, const mpz_class& b) -> Result {
                        // Both checks must come before get_ui(), which drops the sign and keeps
                        // only the low bits of a large value: an amount of -1 would shift by 1.
                        if (b < 0) return std::unexpected(std::string("negative shift amount"));
                        if (b > kMaxBits) return std::unexpected(std::string("shift amount too large"));
                        mpz_class r;
                        auto n = b.get_ui();
                        if (op == "<<") {
                          // A left shift adds n bits: 5 << 3 goes from three bits to six. The
                          // limit is tested first, so a result over it reserves nothing.
                          if (bits_of(a) + n > kMaxBits || !room(bits_of(a) + n)) return too_large();
                          mpz_mul_2exp(r.get_mpz_t(), a.get_mpz_t(), n);
                        } else {
                          if (!room(bits_of(a))) return too_large();
                          // Rounds toward minus infinity, unlike `/`: -5 >> 1 is -3 while -5 / 2
                          // is -2.
                          mpz_fdiv_q_2exp(r.get_mpz_t(), a.get_mpz_t(), n);
                        }
                        return r;
                      });
  }
  Result parse_add() {
    return left_assoc(&Parser::parse_mul, {"+", "-"},
                      [this](std::string_view op, const mpz_class& a, const mpz_class& b) -> Result {
                        // A carry adds at most one bit: 7 + 1 goes from three bits to four. The
                        // exact size shows only in the result, so the limit is tested after the
                        // sum.
                        if (!room(wider(a, b) + 1)) return too_large();
                        mpz_class r = op == "+" ? mpz_class(a + b) : mpz_class(a - b);
                        if (bits_of(r) > kMaxBits) return too_large();
                        return r;
                      });
  }
  Result parse_mul() {
    return left_assoc(&Parser::parse_pow, {"*", "/", "%"},
                      [this](std::string_view op, const mpz_class& a, const mpz_class& b) -> Result {
                        if (op == "*") {
                          if (cancelled()) return stopped();
                          // A product has as many bits as both operands together, or one fewer: 3
                          // * 3 is 9 with four bits, 2 * 2 is 4 with three. The larger figure is
                          // used.
                          if (bits_of(a) + bits_of(b) > kMaxBits || !room(bits_of(a) + bits_of(b), true))
                            return too_large();
                          return mpz_class(a * b);
                        }
                        // GMP ends the process on a zero divisor instead of reporting it, so this
                        // must come before either call.
                        if (b == 0) return std::unexpected(std::string(op == "/" ? "division by zero" : "modulo by zero"));
                        // Neither the quotient nor the remainder exceeds the dividend in
                        // magnitude, so its size covers both.
                        if (!room(bits_of(a), true)) return too_large();
                        mpz_class r;
                        // Both calls round toward zero, and the remainder takes the dividend's
                        // sign: -7 / 2 is -3 and -7 % 2 is -1.
                        if (op == "/") mpz_tdiv_q(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
                        else mpz_tdiv_r(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
                        return r;
                      });
  }
  // a ** n by squaring, one GMP step at a time: the cancel flag is read and
  // room reserved before each square and each multiplication by `a`.
  Result power(const mpz_class& a, const mpz_class& e) {
    if (cancelled()) return stopped();
    if (e < 0) return std::unexpected(std::string("negative exponent"));
    // Keeps n below 2^32, so that the product (bits - 1) * n in the next check fits 64 bits for a
    // base of up to 2^32 bits.
    if (e > 4294967295ul) return std::unexpected(std::string("exponent too large (at most 4294967295)"));
    // The lower bound then refuses hopeless powers before any work: 3 ** 20000000 needs at least
    // 20000001 bits, more than the 16777216 allowed.
    unsigned long n = e.get_ui();
    // |a| ** n has at least (bits - 1) * n + 1 bits and at most bits * n.
    if (n > 0 && abs(a) > 1 && (bits_of(a) - 1) * n + 1 > kMaxBits) return too_large();
    mpz_class r;
    if (n <= 1 || abs(a) <= 1 || mpz_popcount(mpz_class(abs(a)).get_mpz_t()) == 1) {
      // Trivial, or a power of two: a shift, as cheap as its result.
      if (n > 0 && abs(a) > 1 && !room(bits_of(a) * n)) return too_large();
      // An exponent of 0 gives 1, for 0 ** 0 too, and a base of 0, 1 or -1 never grows, however
      // large n is.
      mpz_pow_ui(r.get_mpz_t(), a.get_mpz_t(), n);
    } else {
      // r = a accounts for the top set bit of n, so the loop starts one bit lower. For 3 ** 5, n
      // is binary 101: bit 1 is clear and 3 becomes 9; bit 0 is set, so 9 becomes 81 and then 243.
      r = a;
      // Every step's value divides the result: one past the limit ends it.
      for (int bit = static_cast<int>(std::bit_width(n)) - 2; bit >= 0; --bit) {
        if (cancelled()) return stopped();
        if (bits_of(r) > kMaxBits || !room(2 * bits_of(r), true)) return too_large();
        r *= r;
        if ((n >> bit) & 1) {
          if (!room(bits_of(r) + bits_of(a), true)) return too_large();
          r *= a;
        }
      }
    }
    // The loop measures r only before a square, so the last step's value is measured here. 3 **
    // 16000000 passes the lower bound with 16000001 bits, yet really has about 25 million.
    if (bits_of(r) > kMaxBits) return too_large();
    return r;
  }
  Result parse_pow() {
    // Each `**` in a chain recurses once more through this method, so a long chain counts as
    // nesting.
    expressions::DepthGuard guard(depth_);
    if (guard.too_deep()) return std::unexpected(std::string(expressions::kTooDeep));
    auto base = parse_unary();
    if (!base) return base;
    if (!cur_.accept("**")) return base;
    // Recursing for the exponent groups from the right: 2 ** 3 ** 2 is 2 ** 9, which is 512, not
    // 64.
    auto exp = parse_pow();
    if (!exp) return exp;
    return power(*base, *exp);
  }

  Result literal(const std::string& t) {
    int radix = expressions::literal_radix(t);
    // Prefixed literals are left out because `e` is a digit in 0x1E. The tokenizer also accepts
    // 1.5 and 1e3, so both are refused here, the second although its value is whole.
    if (!radix && t.find_first_of(".eE") != std::string::npos)
      return std::unexpected(fmt::format("'{}' is not an integer (BigInt mode has no fractions)", t));
    auto v = radix ? numbers::parse_unsigned_big(t.substr(2), radix) : numbers::parse_unsigned_big(t, 10);
    if (!v) return std::unexpected(fmt::format("invalid number '{}'", t));
    return *v;
  }

  Result call(const std::string& name, std::size_t pos) {
    static const std::initializer_list<std::pair<std::string_view, int>> kFunctions = {
        {"abs", 1}, {"sqrt", 1}, {"pow", 2}, {"min", 2}, {"max", 2}, {"gcd", 2}, {"not", 2}, {"log2", 1}};
    int arity = -1;
    for (auto& [n, a] : kFunctions)
      if (n == name) arity = a;
    // Answered before the arguments are read, so an unknown name is reported ahead of an error
    // inside its parentheses.
    if (arity < 0) return std::unexpected(fmt::format("unknown function '{}' at position {}", name, pos));
    auto parsed = cur_.arguments<mpz_class>([&] { return parse_or(); });
    if (!parsed) return std::unexpected(parsed.error());
    const std::vector<mpz_class>& args = *parsed;
    // Past this check args[0] exists for every function and args[1] for those of two arguments.
    if (static_cast<int>(args.size()) != arity)
      return std::unexpected(fmt::format("{}() takes {} argument{}, got {}", name, arity,
                                         arity == 1 ? "" : "s", args.size()));
    const mpz_class& a = args[0];
    if (name == "abs") {
      if (!room(bits_of(a))) return too_large();
      return mpz_class(abs(a));
    }
    if (name == "sqrt") {
      if (a < 0) return std::unexpected(std::string("sqrt of a negative number"));
      // The root is rounded down, so sqrt(10) is 3, and has about half the bits of its argument.
      if (!room(bits_of(a) / 2 + 1, true)) return too_large();
      return mpz_class(sqrt(a));
    }
    if (name == "log2") {
      if (a <= 0) return std::unexpected(std::string("log2 of a number below 1"));
      // The bit length less one is the logarithm rounded down: 1000 has ten bits, so log2(1000) is
      // 9.
      return mpz_class(static_cast<unsigned long>(mpz_sizeinbase(a.get_mpz_t(), 2) - 1));
    }
    const mpz_class& b = args[1];
    if (name == "pow") return power(a, b);
    if (name == "min" || name == "max") {
      if (!room(wider(a, b))) return too_large();
      // The two tests agree exactly when `a` is the answer: max(3, 5) compares false with true and
      // gives b.
      return (name == "min") == (a < b) ? a : b;
    }
    if (name == "gcd") {
      // The wider operand counts, not the narrower: gcd(0, x) is |x|.
      if (!room(wider(a, b), true)) return too_large();
      return mpz_class(gcd(a, b));
    }
    // not(x, bits): the low `bits` bits of x inverted.
    if (b < 0) return std::unexpected(std::string("not() needs a bit width of 0 or more"));
    if (b > kMaxBits) return std::unexpected(std::string("bit width too large"));
    // Room for 2 ** b, which has b + 1 bits, and for the xor, at most b + bits_of(a) + 1.
    if (!room(2 * b.get_ui() + 2 + bits_of(a))) return too_large();
    mpz_class mask;
    mpz_ui_pow_ui(mask.get_mpz_t(), 2, b.get_ui());
    mask -= 1;
    // not(5, 4) has the mask 15 and gives 10. The last `&` drops what x has above the width, so
    // not(21, 4) is 10 too, and keeps the result from being negative. A width of 0 gives 0.
    return mpz_class((a ^ mask) & mask);
  }
};

}  // namespace

std::expected<mpz_class, std::string> evaluate(std::string_view expr, const RefResolver& refs,
                                               const std::atomic<bool>* cancel, BigBudget* budget) {
  // `**` must stand before `*`, since the tokenizer takes the first match and would otherwise read
  // a power as two `*`.
  static const std::vector<std::string_view> kOps = {"**", "<<", ">>", "+", "-", "*", "/",
                                                     "%",  "&",  "|",  "^", "(", ")", ","};
  return expressions::evaluate_with<Parser>(expr, kOps, refs, cancel, budget);
}

}  // namespace regex_analysis::expressions::bigint_expr
