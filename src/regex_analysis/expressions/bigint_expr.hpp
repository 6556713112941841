// The integer math language of BigInt mode: unlimited-precision integers with
// + - * / % ** & | ^ << >>, unary minus, abs sqrt pow min max gcd not log2,
// literals 42 0xFF 0b1010 0o17, capture references $1 $addr $a.1, and the
// reading of capture values in a named base.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <gmpxx.h>

#include "regex_analysis/expressions/big_budget.hpp"

namespace regex_analysis::expressions::bigint_expr {

// Trims white space; a prefix 0x/0X/&h/&H (base 16), 0b/0B/&b/&B (base 2) or
// 0o/0O (base 8) decides the base when the text is longer than one byte;
// otherwise the base name does: "hex"/"hexadecimal" 16, "octal" 8, "binary" 2,
// anything else 10. No sign; nothing when the text does not read.
std::optional<mpz_class> parse_capture_value(std::string_view text, std::string_view base);

// Resolves a capture reference (the text after "$") to its value, or answers
// the error text.
using RefResolver = std::function<std::expected<mpz_class, std::string>(std::string_view ref)>;

// Evaluates one expression. Errors are plain texts ("division by zero").
// Every operator refuses a result of more than 2^24 bits ("result too
// large"); a set `cancel` flag stops the evaluation before its next
// multiplication or step of a power ("cancelled"). With a `budget`, every
// operation first reserves room for its result there and refuses when there
// is none ("result too large"); the evaluation gives it all back at its end.
std::expected<mpz_class, std::string> evaluate(std::string_view expr, const RefResolver& refs,
                                               const std::atomic<bool>* cancel = nullptr,
                                               BigBudget* budget = nullptr);

}  // namespace regex_analysis::expressions::bigint_expr
