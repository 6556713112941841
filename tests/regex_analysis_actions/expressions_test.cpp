// The two math languages: each row an expression, its mode and the exact
// text a mathExpr action writes (decimal output unless a base is given).
#include "regex_analysis/actions/action_sequence.hpp"
#include "regex_analysis/expressions/bigint_expr.hpp"
#include "sequence_fixture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include <fmt/format.h>

using namespace regex_analysis;

namespace {

// Evaluates math expressions in two modes, floating point and big integer, and compares the text
// they produce. The helper eval supplies fixed captures and variables, evaluates the expression
// and formats the outcome; a failure comes out as text starting with ERR:, so one table can hold
// results and errors alike. Later tests call evaluate_math_text directly to pass a cancel flag or
// a memory budget, and the last one runs whole action sequences to see what their kept texts cost.
std::string eval(const std::string& expr, bool bigint, const std::string& base = "decimal",
                 const std::string& bases = "") {
  // Names with a dot are captures of their own: $1.1 * 2 is 5 because it reads "1.1" and not
  // capture 1. FF needs an entry in the bases table to be hex in BigInt mode, while floating point
  // mode reads it as 255 without one.
  expressions::CaptureValues caps{{"1", "FF"}, {"2", "10"}, {"addr", "0x1000"}, {"a.1", "0b101"},
                               {"b.name", "7"}, {"neg", "-3"}, {"txt", "xyz"}, {"1.1", "2.5"}};
  actions::VarTable vars;
  vars.set("%g:scale%", "1000");
  // A name without its scope finds this one too: $2 * %k% is 30.
  vars.set("%l:k%", "3");
  auto v = expressions::evaluate_math_text(expr, caps, vars, {.bigint_mode = bigint, .capture_bases = bases});
  return actions::format_math_value(v, base, 0, -1);
}

}  // namespace

// Here ^ is a power, groups from the right and binds tighter than a minus sign: 2 ^ 3 ^ 2 is 2 ^ 9
// = 512, and -2 ^ 2 is -4. A remainder takes the sign of the dividend. Dividing by zero is an
// error, not an infinity.
TEST(Expressions, FloatingPoint) {
  struct Case {
    const char* expr;
    const char* want;
  };
  // Comparisons group from the left, so 3 > 2 > 1 becomes 1 > 1, which is 0. Positions in error
  // texts count from zero. 2 ^ 53 + 1 gives back 2 ^ 53, as a double can't hold the odd number
  // next to it.
  const Case cases[] = {
      {"1 + 2 * 3", "7"},
      {"(1 + 2) * 3", "9"},
      {"2 ^ 3 ^ 2", "512"},
      {"-2 ^ 2", "-4"},
      {"2 ^ -1", "0.5"},
      {"7 % 3", "1"},
      {"-7 % 3", "-1"},
      {"10 / 4", "2.5"},
      {"$2 * %g:scale%", "10000"},
      {"$2 * %k%", "30"},
      {"$1.1 * 2", "5"},
      {"$b.name + $neg", "4"},
      {"abs($neg) + sqrt(16)", "7"},
      {"floor(2.7) + ceil(2.1) + round(2.5) + round(-2.5)", "5"},
      {"sign(-4) + sign(0) + sign(9)", "0"},
      {"min(3, 1, 2) + max(4, 8)", "9"},
      {"sin(0) + cos(0) + tan(0)", "1"},
      {"atan2(1, 1) * 4 / PI", "1"},
      {"exp(0) + ln(E) + log2(8) + log10(1000)", "8"},
      {"round(TAU * 1000)", "6283"},
      {"0xFF + 0b10 + 0o10", "265"},
      {"1e3 + .5", "1000.5"},
      {"2 ^ 53 + 1", "9007199254740992"},
      {"0.1 + 0.2", "0.30000000000000004"},
      {"1e20", "100000000000000000000"},
      {"$1", "255"},
      {"$txt + 1", "ERR:capture '$txt' value 'xyz' is not a number"},
      {"$9", "ERR:unknown capture '$9'"},
      {"%l:nope% + 1", "ERR:unknown variable '%l:nope%'"},
      {"1 / 0", "ERR:division by zero"},
      {"5 % 0", "ERR:modulo by zero"},
      {"1 +", "ERR:unexpected end of expression"},
      {"(1 + 2", "ERR:missing ')' at end of expression"},
      {"foo(1)", "ERR:unknown function 'foo' at position 0"},
      {"min()", "ERR:min() takes at least 1 argument, got 0"},
      {"atan2(1)", "ERR:atan2() takes 2 arguments, got 1"},
      {"max(1 2)", "ERR:expected ')' at position 6"},
      {"max(1,", "ERR:unexpected end of expression"},
      {"abs", "ERR:unknown name 'abs' at position 0"},
      {"2 # 3", "ERR:unexpected character '#' at position 2"},
      {"3 4", "ERR:unexpected '4' at position 2"},
      {"   ", "ERR:empty expression"},
      // The comparisons answer 1 or 0 and bind loosest.
      {"7 > 5", "1"},
      {"7 < 5", "0"},
      {"5 >= 5", "1"},
      {"5 <= 4.5", "0"},
      {"0.1 + 0.2 == 0.3", "0"},
      {"$2 == 10", "1"},
      {"$2 != 10", "0"},
      {"1 + 2 > 2", "1"},
      {"(1 < 2) + (2 < 3)", "2"},
      {"max(1 > 0, 0)", "1"},
      {"1 < 2 < 3", "1"},
      {"3 > 2 > 1", "0"},
      {"1 =< 2", "ERR:unexpected character '=' at position 2"},
      {"1 >", "ERR:unexpected end of expression"},
      // Literals beyond the range of a double.
      {"1e400 > 1e308", "1"},
      {"-1e400 < -1e308", "1"},
      {"1e-400 == 0", "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expr, false), c.want) << c.expr;
  EXPECT_EQ(eval("$1 + 1", false, "hex", "1=hex"), "100");
  EXPECT_EQ(eval("1 / 3", false, "float"), "0.3333333333333333");
  EXPECT_EQ(eval("123456", false, "scientific"), "1.23456e5");
}

// In this mode ** is the power and ^ is exclusive or, with precedence as in C: in 1 | 2 ^ 3 & 4 <<
// 1 the shift gives 8, 3 & 8 is 0, 2 ^ 0 is 2 and 1 | 2 is 3. A minus sign binds tighter than **,
// so -2 ** 2 is 4, unlike in floating point mode.
TEST(Expressions, BigInteger) {
  struct Case {
    const char* expr;
    const char* base;
    const char* want;
  };
  // Division truncates toward zero, and sqrt and log2 round down: log2(1023) counts as 9. A prefix
  // in a capture decides its base, so $addr is hex without an entry in the bases table.
  const Case cases[] = {
      {"2 ** 64", "decimal", "18446744073709551616"},
      {"2 ** 100 + 1", "decimal", "1267650600228229401496703205377"},
      {"2 ** 128 - 1", "hex", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
      {"1 << 130", "binary", "1" "0000000000000000000000000000000000000000000000000000000000000000"
                             "000000000000000000000000000000000000000000000000000000000000000000"},
      {"0xFFFFFFFFFFFFFFFFFFFF * 0xFFFFFFFFFFFFFFFFFFFF", "hex", "FFFFFFFFFFFFFFFFFFFE00000000000000000001"},
      {"$1 + $addr", "hex", "10FF"},
      {"$a.1 * $b.name", "decimal", "35"},
      {"$neg * 2", "decimal", "-6"},
      {"-7 / 2", "decimal", "-3"},
      {"-7 % 2", "decimal", "-1"},
      {"-8 >> 1", "decimal", "-4"},
      {"2 ** 3 ** 2", "decimal", "512"},
      {"-2 ** 2", "decimal", "4"},
      {"1 | 2 ^ 3 & 4 << 1", "decimal", "3"},
      {"6 & 3 | 8", "decimal", "10"},
      {"1 + 2 << 3", "decimal", "24"},
      {"abs(-5) + sqrt(17) + pow(2, 10)", "decimal", "1033"},
      {"min(3, -4) + max(3, -4) + gcd(12, 18)", "decimal", "5"},
      {"not(0x0F, 8)", "hex", "F0"},
      {"log2(1024) + log2(1023)", "decimal", "19"},
      {"0o17 + 0b1010", "decimal", "25"},
      {"($addr >> 4) & 0xFF", "hex", "0"},
      {"($1 << 32) | $2", "hex", "FF0000000A"},
      {"1 / 0", "decimal", "ERR:division by zero"},
      {"1 % 0", "decimal", "ERR:modulo by zero"},
      {"2 ** -1", "decimal", "ERR:negative exponent"},
      {"1 << -1", "decimal", "ERR:negative shift amount"},
      {"sqrt(-1)", "decimal", "ERR:sqrt of a negative number"},
      {"log2(0)", "decimal", "ERR:log2 of a number below 1"},
      {"1.5 + 1", "decimal", "ERR:'1.5' is not an integer (BigInt mode has no fractions)"},
      {"sin(1)", "decimal", "ERR:unknown function 'sin' at position 0"},
      {"gcd(1)", "decimal", "ERR:gcd() takes 2 arguments, got 1"},
      {"gcd(4, 6", "decimal", "ERR:missing ')' at end of expression"},
      {"abs 1", "decimal", "ERR:expected '(' at position 4"},
      {"$txt", "decimal", "ERR:capture '$txt' value 'xyz' is not a hex integer"},
      {"0xZZ", "decimal", "ERR:invalid number literal '0xZ' at position 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expr, true, c.base, "1=hex;txt=hex"), c.want) << c.expr;
  // Refs missing from the bases table read as decimal.
  EXPECT_EQ(eval("$2 + 1", true), "11");
  // An entry may carry the $ and spaces; hex 10 plus 1 is 17.
  EXPECT_EQ(eval("$2 + 1", true, "decimal", "$2 = hex"), "17");
}

TEST(Expressions, OutOfRangeLiteralsAreInfinities) {
  expressions::CaptureValues caps{{"1", "1e400"}};
  actions::VarTable vars;
  // Spelling out the first pair fixes the element type, which can't be deduced from the bare
  // braces after it.
  for (const auto& [expr, want] : {std::pair{"1e400", HUGE_VAL}, {"-1e400", -HUGE_VAL}, {"$1", HUGE_VAL}, {"1e-400", 0.0}}) {
    auto v = expressions::evaluate_math_text(expr, caps, vars);
    // An error would be held as a string, on which std::get<double> throws, so the test must stop
    // here first.
    ASSERT_TRUE(std::holds_alternative<double>(v)) << expr << ": " << std::get<std::string>(v);
    EXPECT_EQ(std::get<double>(v), want) << expr;
  }
}

TEST(Expressions, EveryBigIntegerOperatorIsGuardedByTheSizeOfItsResult) {
  // 2**16777215 has 2^24 bits, the most a value may have.
  const std::string top = "(2 ** 16777215)";
  std::string products = "(2 ** 1000000)";
  // This makes 21 factors of a million bits each; 16 of them still fit, and the product with the
  // 17th passes the limit of 16777216 bits.
  for (int i = 0; i < 20; ++i) products += " * (2 ** 1000000)";
  // The guard follows the real size closely: 3 ** 10585000 has 16776829 bits and passes, although
  // counting two bits per factor of 3 would give over 21 million. One more bit than the limit is
  // refused, as in doubling the top value.
  const std::pair<std::string, std::string> cases[] = {
      {"log2(" + top + ")", "16777215"},
      {"log2(" + top + " - 1)", "16777214"},
      {top + " * 2", "ERR:result too large"},
      {"2 * " + top, "ERR:result too large"},
      {top + " + " + top, "ERR:result too large"},
      {"-" + top + " - " + top, "ERR:result too large"},
      {"log2((2 ** 8000000) * (2 ** 8000000))", "16000000"},
      {products, "ERR:result too large"},
      {"log2(" + top + " | 1)", "16777215"},
      {"2 ** 16777216", "ERR:result too large"},
      {"log2(3 ** 10585000)", "16776828"},
      {"3 ** 10586000", "ERR:result too large"},
      {"1 << 16777216", "ERR:result too large"},
      {"not(1, 16777217)", "ERR:bit width too large"},
  };
  for (const auto& [expr, want] : cases) EXPECT_EQ(eval(expr, true).substr(0, 40), want) << expr.substr(0, 60);
}

TEST(Expressions, ACancelledRunStopsALongEvaluation) {
  // The flag is already set, so even a single small operation must notice it. Clearing it later
  // lets the same flag serve a normal evaluation.
  std::atomic<bool> cancel{true};
  expressions::CaptureValues caps;
  actions::VarTable vars;
  for (const char* expr : {"3 * 4", "2 ** 10", "pow(2, 3)"}) {
    auto v = expressions::evaluate_math_text(expr, caps, vars, {.bigint_mode = true, .cancel = &cancel});
    EXPECT_EQ(actions::format_math_value(v, "decimal", 0, -1), "ERR:cancelled") << expr;
  }
  cancel = false;
  auto v = expressions::evaluate_math_text("3 * 4", caps, vars, {.bigint_mode = true, .cancel = &cancel});
  EXPECT_EQ(actions::format_math_value(v, "decimal", 0, -1), "12");
}

TEST(Expressions, OverLongExpressionIsRefused) {
  // One byte over the limit. The digits alone would be a valid literal, so it is the length that
  // is refused.
  std::string expr(expressions::kMaxExpressionBytes + 1, '1');
  EXPECT_EQ(eval(expr, true), "ERR:expression too long (65537 bytes, limit 65536)");
}

TEST(Expressions, CaptureValueReading) {
  using expressions::bigint_expr::parse_capture_value;
  struct Case {
    const char* text;
    const char* base;
    const char* want;  // empty: no number
  };
  // A prefix wins over the named base: 0b101 under hex is 5, though all its characters are hex
  // digits. Signs are not accepted here, yet $neg works in an expression, so its minus is handled
  // outside this function. The last row is 2 to the 128th power.
  const Case cases[] = {
      {" 0x1F ", "decimal", "31"}, {"&hff", "decimal", "255"}, {"0b101", "hex", "5"}, {"&B11", "decimal", "3"},
      {"0o17", "decimal", "15"},   {"FF", "hex", "255"},       {"ff", "hexadecimal", "255"},
      {"17", "octal", "15"},       {"101", "binary", "5"},     {"19", "octal", ""},
      {"-5", "decimal", ""},       {"0x", "decimal", ""},      {"1F", "decimal", ""},
      {"0", "hex", "0"},           {"340282366920938463463374607431768211456", "decimal",
                                    "340282366920938463463374607431768211456"},
  };
  for (const auto& c : cases) {
    auto v = parse_capture_value(c.text, c.base);
    if (std::string_view(c.want).empty()) EXPECT_FALSE(v) << c.text;
    else {
      ASSERT_TRUE(v) << c.text;
      EXPECT_EQ(v->get_str(10), c.want) << c.text;
    }
  }
}

// The nested inputs stay below the 65536-byte limit, at 60001 bytes for the parentheses, so it is
// the depth that gets refused and not the length.
TEST(Expressions, DeepNestingIsAnErrorNotACrash) {
  for (bool bigint : {false, true}) {
    EXPECT_EQ(eval(std::string(50, '(') + "1" + std::string(50, ')'), bigint), "1");
    EXPECT_EQ(eval(std::string(30000, '(') + "1" + std::string(30000, ')'), bigint),
              "ERR:expression nested too deeply");
    EXPECT_EQ(eval(std::string(30000, '-') + "1", bigint), "ERR:expression nested too deeply");
  }
  // Powers group from the right, so each ** opens a level inside the one before and 3000 of them
  // nest without any parentheses.
  EXPECT_EQ(eval("2" + std::string(5000, ' ') + [] {
              std::string s;
              for (int i = 0; i < 3000; ++i) s += "**1";
              return s;
            }(), true),
            "ERR:expression nested too deeply");
}

// With a budget every operation reserves room for its result first: one the
// budget has no room for is refused, and the evaluation gives back all it
// reserved, whatever its outcome.
TEST(Expressions, ABudgetBoundsWhatAnEvaluationHolds) {
  expressions::CaptureValues caps;
  actions::VarTable vars;
  struct Case {
    const char* expr;
    std::uint64_t budget;
    const char* want;  // the first 20 bytes of the text
  };
  // Operands count along with results. The argument of sqrt takes 250000 of 262144 bytes, which
  // leaves no room for a root of 125000. Two gcd arguments take 250000 of 307200, again too much
  // for a third number of that size. The result of not would fit by itself in 131072 bytes, yet it
  // is refused, so more than the bare result is counted.
  const Case cases[] = {
      {"3 ** 100000 * 3", 1 << 20, "40049142426912044083"},
      {"3 ** 100000", 8 << 10, "ERR:result too large"},   // about 20 kB a step
      {"3 ** 100000 * 3", 64 << 10, "ERR:result too large"},
      {"2 ** 1000000", 64 << 10, "ERR:result too large"},  // 125 kB, a shift
      {"(1 << 400000) + 1", 128 << 10, "99601434299370496793"},
      {"(1 << 400000) * (1 << 400000)", 64 << 10, "ERR:result too large"},
      {"sqrt(1 << 2000000)", 256 << 10, "ERR:result too large"},
      {"gcd(1 << 1000000, 1 << 1000000)", 300 << 10, "ERR:result too large"},
      {"not(0, 1000000)", 128 << 10, "ERR:result too large"},
  };
  for (const auto& c : cases) {
    expressions::BigBudget budget(c.budget);
    auto v = expressions::evaluate_math_text(c.expr, caps, vars, {.bigint_mode = true, .budget = &budget});
    // The error text is exactly 20 bytes long, so the cut still compares all of it.
    EXPECT_EQ(actions::format_math_value(v, "decimal", 0, -1).substr(0, 20), std::string(c.want).substr(0, 20))
        << c.expr;
    // The variant still holds its number here, so a returned value is no longer charged to the
    // budget.
    EXPECT_EQ(budget.held(), 0u) << c.expr;
  }
  // What another evaluation holds counts against this one.
  expressions::BigBudget shared(1 << 20);
  // Leaves 1000 bytes free, while 3 ** 10000 needs nearly 2000. The refused evaluation must give
  // back its own share and leave this reservation as it was.
  ASSERT_TRUE(shared.reserve((1 << 20) - 1000));
  auto v = expressions::evaluate_math_text("3 ** 10000", caps, vars, {.bigint_mode = true, .budget = &shared});
  EXPECT_EQ(actions::format_math_value(v, "decimal", 0, -1), "ERR:result too large");
  EXPECT_EQ(shared.held(), (1u << 20) - 1000);
}

// Powers by squaring give GMP's exact results, signs and edge exponents too.
TEST(Expressions, StepwisePowersMatchGmp) {
  for (long base : {-7L, -3L, -2L, -1L, 0L, 1L, 2L, 3L, 10L, 12345L}) {
    for (unsigned long e : {0ul, 1ul, 2ul, 3ul, 5ul, 17ul, 64ul, 1000ul, 4097ul}) {
      mpz_class want;
      // This GMP call takes an unsigned base, so the power is built from the magnitude and the
      // next line restores the minus sign for odd exponents. It gives 1 for 0 to the power 0,
      // which the evaluator has to match.
      mpz_ui_pow_ui(want.get_mpz_t(), static_cast<unsigned long>(std::labs(base)), e);
      if (base < 0 && e % 2) want = -want;
      const std::string expr = fmt::format("({}) ** {}", base, e);
      EXPECT_EQ(eval(expr, true), want.get_str(10)) << expr;
      EXPECT_EQ(eval(fmt::format("pow({}, {})", base, e), true), want.get_str(10)) << expr;
    }
  }
}

// The texts a sequence leaves from BigInt-mode math and from the bit actions
// that grow their integers stay charged to the budget: once it is full each
// further value is the error text, and what is held never passes the limit.
TEST(Expressions, ValuesKeptInRowsFillTheBudgetThenFail) {
  struct Case {
    const char* json;
    std::size_t text_bytes;  // of one value
  };
  // Text lengths follow from the bits: 2 ** 100000 in hex is a 1 and 25000 zeros, 1 shifted left
  // by 100000 is 100001 binary digits, and flipping 1 at 100000 bits gives 99999 ones and a zero.
  const Case cases[] = {
      {R"j([{"id":"m","captureGroup":1,"actionType":"mathExpr","params":{"text":"2 ** 100000","bigintMode":true,"outputBase":"hex"}}])j",
       25001},
      {R"j([{"id":"s","captureGroup":1,"actionType":"leftShift","params":{"amount":100000,"outputBase":"binary"}}])j",
       100001},
      {R"j([{"id":"n","captureGroup":1,"actionType":"bitwiseNot","params":{"bitWidth":100000,"outputBase":"binary"}}])j",
       100000},
  };
  for (const auto& c : cases) {
    // Declared before the runner, which keeps a pointer to it, so the budget is destroyed after
    // the runner.
    expressions::BigBudget budget(1 << 20);
    sequence_test::RowRunner run;
    run.big_budget = &budget;
    auto list = sequence_test::actions_from(c.json);
    std::size_t kept = 0, refused = 0;
    // All rows share one runner, so their charges add up. A value must not follow a refusal, which
    // the check on refused below enforces.
    for (int row = 0; row < 100; ++row) {
      const std::string v = run.row(list, "1");
      if (v == "ERR:result too large") {
        ++refused;
        continue;
      }
      ASSERT_EQ(v.size(), c.text_bytes) << c.json << " row " << row;
      ASSERT_EQ(refused, 0u) << c.json << " row " << row;
      ++kept;
    }
    EXPECT_GT(refused, 0u) << c.json;
    // Nearly the whole budget must be usable: for 25001-byte texts this asks for at least 40 kept
    // rows, and 41 such texts come close to the limit.
    EXPECT_GE(kept, (1u << 20) / (c.text_bytes + 2) - 1) << c.json;
    EXPECT_LE(budget.held(), budget.limit()) << c.json;
  }
}
