// Evaluation of a math action's expression (`text`) over a row: variables
// substituted through the effective table, capture references resolved from
// the row's capture values (read in the bases of `captureBases`), in
// floating-point or, with `bigintMode`, arbitrary-precision integer mode.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <variant>

#include <gmpxx.h>

#include "regex_analysis/expressions/big_budget.hpp"
#include "regex_analysis/expressions/capture_keys.hpp"
#include "regex_analysis/expressions/var_table.hpp"
#include "regex_analysis/model/mapping_action.hpp"

namespace regex_analysis::expressions {

// A double, a signed integer of any size, or a text ("ERR:{}" on failure).
using MathValue = std::variant<double, mpz_class, std::string>;

// Expressions longer than this (after variable substitution) are refused.
inline constexpr std::size_t kMaxExpressionBytes = 65'536;

// A set `cancel` flag stops a long integer evaluation ("ERR:cancelled"); a
// `budget` bounds the bytes its integers hold while it runs ("ERR:result
// too large" past it).
MathValue evaluate_math_params(const model::MappingAction& action, const CaptureValues& capture_values,
                               const VarMap& user_defaults, const VarMap& globals, const VarMap& locals,
                               const std::atomic<bool>* cancel = nullptr, BigBudget* budget = nullptr);

// How an expression is read: arbitrary-precision integers (`bigint_mode`)
// or floating point; the bases of capture references ("ref=base;…", the
// others in `input_base`); what stops it and what bounds it, as above.
struct MathOptions {
  bool bigint_mode = false;
  std::string_view capture_bases;
  std::string_view input_base = "decimal";
  const std::atomic<bool>* cancel = nullptr;
  BigBudget* budget = nullptr;
};

// The same on an expression and a variable table already built (used by the
// math conditions and the mathEquation action).
MathValue evaluate_math_text(std::string_view expr, const CaptureValues& capture_values,
                             const model::VariableTable& vars, const MathOptions& options = {});

}  // namespace regex_analysis::expressions
