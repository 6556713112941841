// The action sequence on one value: dispatch, conditions, compare-and-select,
// variable assignment, running aggregates, math, macros, delegated actions.
#include "regex_analysis/actions/action_sequence.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "regex_analysis/actions/apply_action.hpp"
#include "regex_analysis/actions/condition_helpers.hpp"
#include "util/unicode_space.hpp"
#include "regex_analysis/expressions/graph_parse.hpp"
#include "regex_analysis/expressions/variable_refs.hpp"
#include "regex_analysis/expressions/bigint_expr.hpp"
#include "regex_analysis/expressions/number_text.hpp"

namespace regex_analysis::actions {

namespace {

using model::ActionType;
using model::MappingAction;

// The tolerance is absolute and serves only == and !=. So 0.1 + 0.2 equals 0.3, and 1e-10 also
// equals 2e-10, while < and > still compare the raw doubles.
constexpr double kEqualTolerance = 1e-9;

std::string param(const std::optional<std::string>& p, std::string_view dflt = "") {
  return p ? *p : std::string(dflt);
}

bool compare_doubles(double a, double b, std::string_view op) {
  if (op == "==") return std::fabs(a - b) < kEqualTolerance;
  if (op == "!=") return std::fabs(a - b) >= kEqualTolerance;
  if (op == "<") return a < b;
  if (op == ">") return a > b;
  if (op == "<=") return a <= b;
  if (op == ">=") return a >= b;
  return false;
}

// Exact at any size, with no tolerance. Only the sign of cmp's answer has a meaning, so c is
// compared with 0 and never with 1 or -1.
bool compare_big(const mpz_class& a, const mpz_class& b, std::string_view op) {
  int c = cmp(a, b);
  if (op == "==") return c == 0;
  if (op == "!=") return c != 0;
  if (op == "<") return c < 0;
  if (op == ">") return c > 0;
  if (op == "<=") return c <= 0;
  if (op == ">=") return c >= 0;
  return false;
}

// Compares byte by byte, so "10" < "9" holds. Without `orderings` the four ordering operators
// answer false; conditional calls it that way, while compare_select allows them.
bool compare_texts(std::string_view a, std::string_view b, std::string_view op, bool orderings) {
  if (op == "==") return a == b;
  if (op == "!=") return a != b;
  if (!orderings) return false;
  if (op == "<") return a < b;
  if (op == ">") return a > b;
  if (op == "<=") return a <= b;
  if (op == ">=") return a >= b;
  return false;
}

bool numeric_condition(std::string_view lhs, std::string_view rhs, std::string_view op, std::string_view fmt) {
  auto a = parse_numeric_for_condition(lhs, fmt);
  auto b = parse_numeric_for_condition(rhs, fmt);
  // A side that is not a number makes the condition false for every operator, so "abc" != "5" does
  // not hold in numeric mode.
  if (!a || !b) return false;
  return compare_doubles(*a, *b, op);
}

// Whether `pattern` matches in `lhs`, or the engine's error where it gives
// up with no exact answer.
std::expected<bool, std::string> regex_condition(std::string_view lhs, std::string_view pattern) {
  // An empty pattern would match any text, so it is answered here as no match.
  if (pattern.empty()) return false;
  auto re = cached_compile_regex(pattern);
  // A pattern that does not compile counts as no match; only a failure during matching is passed
  // on as an error.
  if (!re) return false;
  auto span = re->try_find_span(lhs);
  // Two layers are told apart: the outer one is missing when the engine gave up, the inner one
  // when it searched and found nothing.
  if (!span) return std::unexpected(span.error());
  return span->has_value();
}

// A regex condition the engine could not decide: neither outcome applies,
// and the value shows why.
void undecided(SequenceState& s, const std::string& engine_error) { s.value = fmt::format("ERR:{}", engine_error); }

// The left side is the result of the action's own expression, not the current value. The kind of
// that result, integer or double, and the output base decide how `rhs` is read and compared.
bool math_condition(const MappingAction& a, SequenceState& s, std::string_view rhs, std::string_view op) {
  const auto& p = a.params;
  expressions::MathValue r =
      expressions::evaluate_math_params(a, s.capture_values, s.user_defaults, s.globals, s.locals, &s.cancel,
                                        s.big_budget);
  // A text result is an evaluation error. It makes the condition false, so the else branch can
  // run, and the error is not written to the value.
  if (std::holds_alternative<std::string>(r)) return false;
  std::string_view target = util::trim_unicode(rhs);
  // The sign is taken off before parsing and put back afterwards, because the integer branch below
  // reads unsigned digits. Spaces after the sign are dropped too, so "- 5" is read as -5.
  bool neg = target.starts_with('-');
  if (neg) target = util::trim_unicode(target.substr(1));
  std::string base = param(p.outputBase, "decimal");
  // With a hex or binary output base the target is written in that same base: "-ff" in hex stands
  // for -255. An integer result is compared exactly; a double result needs the target turned into
  // a double first.
  if (base == "hex" || base == "binary") {
    auto t = expressions::bigint_expr::parse_capture_value(target, base);
    if (!t) return false;
    mpz_class tv = neg ? mpz_class(-*t) : *t;
    if (auto* n = std::get_if<mpz_class>(&r)) return compare_big(*n, tv, op);
    return compare_doubles(std::get<double>(r), expressions::numbers::big_to_double(tv), op);
  }
  if (auto* d = std::get_if<double>(&r)) {
    auto t = parse_numeric_for_condition(target, "double");
    if (!t) return false;
    return compare_doubles(*d, neg ? -*t : *t, op);
  }
  // An integer result with a decimal target stays in big integers, so values that differ only
  // beyond a double's precision are still told apart.
  auto t = expressions::numbers::parse_unsigned_big(target, 10);
  if (!t) return false;
  return compare_big(std::get<mpz_class>(r), neg ? mpz_class(-*t) : *t, op);
}

// At most the bytes format_math_value writes for `n`: its digits in the
// output base or the padding, a sign.
std::uint64_t integer_text_bytes(const mpz_class& n, std::string_view base, int bit_width) {
  // Example: 255 in hex with bitWidth 32 has 2 digits and a pad of (32 + 3) / 4 = 8, so the bound
  // is 8 + 2 = 10. For decimal the pad only loosens the bound, since decimal output is not padded.
  // mpz_sizeinbase ignores the sign and may be one too high for base 10.
  const int radix = base == "hex" ? 16 : base == "binary" ? 2 : 10;
  std::uint64_t pad = 0;
  if (bit_width > 0) pad = radix == 16 ? (static_cast<std::uint64_t>(bit_width) + 3) / 4 : static_cast<std::uint64_t>(bit_width);
  pad = std::min<std::uint64_t>(pad, expressions::numbers::kMaxPadDigits);
  return std::max<std::uint64_t>(mpz_sizeinbase(n.get_mpz_t(), radix), pad) + 2;
}

std::optional<double> parse_state(std::string_view s) {
  double d = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  // The whole text must be consumed, so "12x" or an empty text gives nothing, and aggregate then
  // starts afresh as if no state were stored.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return d;
}

// One run of a sequence: the macros it can expand, those being expanded on
// the current path, and the state it works on.
struct Run {
  // May hold no function at all, as in the action tree's runs; macro tests it before calling.
  const MacroLookup& macros;
  // One set is shared by reference with the nested sequences, which is how a macro deep inside
  // sees the ones that led to it.
  std::set<std::string>& active_macros;
  SequenceState& s;
};

// A step answers true when the cancel flag stopped a nested sequence.
using Step = bool (*)(const MappingAction&, Run&);

bool conditional(const MappingAction& a, Run& run) {
  SequenceState& s = run.s;
  const auto& p = a.params;
  ++s.action_ops;
  std::string mode = param(p.conditionMode, "string");
  std::string op = param(p.conditionOperator, "==");
  // Built anew at each condition, so it includes the variables assigned by earlier actions of the
  // same sequence.
  auto vars = expressions::build_effective_var_table(s.user_defaults, s.globals, s.locals);
  std::string lhs = vars.substitute(s.value);
  std::string rhs;
  std::string cv = param(p.conditionValue);
  // A condition value that names a variable is looked up directly, and an unknown name leaves
  // `rhs` empty. Once it contains a '%' it is treated as text with references and substituted
  // instead.
  if (p.conditionValueSource && *p.conditionValueSource == "variable" && cv.find('%') == std::string::npos) {
    if (const auto* v = vars.find(cv)) rhs = v->value;
  } else {
    rhs = vars.substitute(cv);
  }
  // The regex is run before the outcome is chosen because it alone can end undecided. In that case
  // neither branch runs; the other modes pass through with a placeholder false.
  auto found = mode == "regex" ? regex_condition(lhs, rhs) : std::expected<bool, std::string>(false);
  if (!found) {
    undecided(s, found.error());
    return false;
  }
  bool holds;
  if (mode == "numeric") holds = numeric_condition(lhs, rhs, op, param(p.conditionNumericFormat, "decimal"));
  else if (mode == "regex") holds = *found;
  else if (mode == "math") holds = math_condition(a, s, rhs, op);
  else holds = compare_texts(lhs, rhs, op, false);
  const std::vector<MappingAction>* branch = nullptr;
  if (holds && p.trueActions && !p.trueActions->empty()) branch = &*p.trueActions;
  // The else branch needs its own switch as well as actions. With no branch to run, the value
  // stays as it is.
  if (!holds && p.conditionElseEnabled.value_or(false) && p.falseActions && !p.falseActions->empty())
    branch = &*p.falseActions;
  // The branch works on the same state, so its changes to value, variables and decorations remain
  // afterwards. It starts from the current value, not from the substituted `lhs`.
  return branch && execute_mapping_sequence(*branch, run.macros, run.active_macros, s);
}

bool compare_select(const MappingAction& a, Run& run) {
  SequenceState& s = run.s;
  const auto& p = a.params;
  ++s.action_ops;
  std::string lhs;
  // A named capture that the row does not have compares as empty text; it does not fall back to
  // the current value.
  if (p.lhsCaptureRef && !p.lhsCaptureRef->empty()) {
    auto it = s.capture_values.find(*p.lhsCaptureRef);
    if (it != s.capture_values.end()) lhs = it->second;
  } else {
    lhs = s.value;
  }
  std::string rhs;
  if (p.conditionValueSource && *p.conditionValueSource == "capture") {
    auto it = s.capture_values.find(param(p.rhsCaptureRef, "0"));
    if (it != s.capture_values.end()) rhs = it->second;
  } else {
    // Variables are substituted in the right side only; the left side is compared as it stands.
    auto vars = expressions::build_effective_var_table(s.user_defaults, s.globals, s.locals);
    rhs = vars.substitute(param(p.conditionValue));
  }
  std::string mode = param(p.conditionMode, "string");
  std::string op = param(p.conditionOperator, "==");
  auto found = mode == "regex" ? regex_condition(lhs, rhs) : std::expected<bool, std::string>(false);
  if (!found) {
    undecided(s, found.error());
    return false;
  }
  bool holds;
  if (mode == "numeric") holds = numeric_condition(lhs, rhs, op, param(p.conditionNumericFormat, "decimal"));
  else if (mode == "regex") holds = *found;
  else holds = compare_texts(lhs, rhs, op, true);
  // The two outcomes differ on empty text: when the comparison holds, `find` is written even if it
  // is absent, which empties the value, while an empty or absent `replaceWith` keeps the value.
  if (holds) s.value = param(p.find);
  else if (p.replaceWith && !p.replaceWith->empty()) s.value = *p.replaceWith;
  return false;
}

bool math_expression(const MappingAction& a, Run& run) {
  SequenceState& s = run.s;
  const auto& p = a.params;
  ++s.action_ops;
  if (!p.text || p.text->empty()) return false;
  expressions::MathValue r =
      expressions::evaluate_math_params(a, s.capture_values, s.user_defaults, s.globals, s.locals, &s.cancel,
                                        s.big_budget);
  const std::string base = param(p.outputBase, "decimal");
  // The written text stays in the row, so its room is reserved before it is formatted. When the
  // budget refuses, the error text takes the place of the number, and format_math_value passes it
  // through unchanged.
  if (const auto* n = std::get_if<mpz_class>(&r); n && s.big_budget &&
                                                  !s.big_budget->reserve(integer_text_bytes(*n, base, p.bitWidth.value_or(0))))
    r = std::string("ERR:result too large");
  s.value = format_math_value(r, base, p.bitWidth.value_or(0), p.amount.value_or(-1));
  return false;
}

bool assign_variable(const MappingAction& a, Run& run) {
  SequenceState& s = run.s;
  if (!a.params.varName) return false;
  const bool global = a.actionType == ActionType::assignGlobalVar;
  auto name = expressions::canonical_var_name(*a.params.varName, global);
  if (!name) return false;
  // A global goes to both maps: `globals` is what later variable tables are built from, and
  // `assigned_globals` records what was assigned. The value itself is unchanged, and a name that
  // canonical_var_name refuses assigns nothing.
  if (global) {
    s.globals[*name] = s.value;
    s.assigned_globals[*name] = s.value;
  } else {
    s.locals[*name] = s.value;
  }
  return false;
}

bool aggregate(const MappingAction& a, Run& run) {
  SequenceState& s = run.s;
  const auto& p = a.params;
  std::string_view prefix;
  switch (a.actionType) {
    case ActionType::timeDelta: prefix = "__agg_td_"; break;
    case ActionType::runningSum: prefix = "__agg_rsum_"; break;
    case ActionType::runningMin: prefix = "__agg_rmin_"; break;
    default: prefix = "__agg_rmax_"; break;
  }
  // The state belongs to the kind and the name, not to one action: two running sums with varName
  // "x" both continue "__agg_rsum_x", and those without a name share "_".
  std::string key = std::string(prefix) + (p.varName ? *p.varName : std::string("_"));
  bool abs_mode = a.actionType == ActionType::timeDelta && p.format && *p.format == "abs";

  std::optional<double> x;
  // The text is tried as an integer in the input base first and as a floating-point number only if
  // that fails.
  if (auto big =
          expressions::bigint_expr::parse_capture_value(util::trim_unicode(s.value), param(p.inputBase, "decimal")))
    x = expressions::numbers::big_to_double(*big);
  else
    x = expressions::graph_parse_f64(s.value);
  // A value that is no number is skipped: the text stays and the stored state is untouched, so the
  // next number continues from the last good one.
  if (!x) return false;

  std::optional<double> prev;
  bool have_state = false;
  if (auto it = s.assigned_globals.find(key); it != s.assigned_globals.end()) {
    have_state = true;
    prev = parse_state(it->second);
  }
  // The first number is its own sum, minimum and maximum, while the first delta is 0 because there
  // is nothing to subtract.
  double r = *x;
  if (have_state && prev) {
    switch (a.actionType) {
      case ActionType::timeDelta: r = *x - *prev; break;
      case ActionType::runningSum: r = *x + *prev; break;
      case ActionType::runningMin: r = *prev > *x ? *x : *prev; break;
      default: r = *x > *prev ? *x : *prev; break;
    }
  } else if (a.actionType == ActionType::timeDelta) {
    r = 0;
  }
  if (abs_mode) r = std::fabs(r);
  // A delta stores the number just read, the other kinds store their result. For 10, 15, 12 the
  // deltas are 0, 5, -3 and the sums 10, 25, 37. The state is saved before formatting, so output
  // base and decimals do not affect later rows.
  s.assigned_globals[key] = expressions::numbers::shortest_decimal(a.actionType == ActionType::timeDelta ? *x : r);
  s.value = format_aggregate(r, param(p.outputBase, "decimal"), p.amount.value_or(-1));
  return false;
}

// A nested macro runs in place, unless it is already being expanded on this
// path.
bool macro(const MappingAction& a, Run& run) {
  std::string name(util::trim_unicode(param(a.params.text)));
  if (name.empty()) return false;
  // The insertion fails when the name is already on the path, so a macro that reaches itself,
  // directly or through another, does nothing at that point instead of recursing without end.
  if (!run.active_macros.insert(name).second) return false;
  bool cancelled = false;
  if (const model::ActionMacro* m = run.macros ? run.macros(name) : nullptr)
    cancelled = execute_mapping_sequence(m->actions, run.macros, run.active_macros, run.s);
  // Taken off again so that a later action of the same sequence can run this macro once more; only
  // nesting is blocked.
  run.active_macros.erase(name);
  return cancelled;
}

// Copies and split parts: the line transformation makes them.
bool made_by_the_line_transformation(const MappingAction&, Run&) { return false; }

// Every other type: the single-value action operation.
bool delegated(const MappingAction& a, Run& run) {
  SequenceState& s = run.s;
  ++s.action_ops;
  // The old text is kept because the spans refer to it and the value is overwritten below.
  std::string old = s.value;
  auto vars = expressions::build_effective_var_table(s.user_defaults, s.globals, s.locals);
  auto out = actions::apply_action(a.actionType, a.params, s.value, 0, s.value.size(), vars, s.start_value);
  // The two bit actions whose integers can grow far past their input (to
  // 2^24 bits) keep them in the row: charged to the budget like math results.
  const bool grows = a.actionType == ActionType::leftShift || a.actionType == ActionType::bitwiseNot;
  if (out.text && grows && s.big_budget && !s.big_budget->reserve(out.text->size()))
    out.text = std::string("ERR:result too large");
  if (out.text) {
    // When the old text reappears further right, the spans move with it: "ab" becoming "0xab" is
    // found at 2, so a span [0, 2) becomes [2, 4). If it is not found, or is found at 0, the spans
    // stay.
    if (s.shift_decorations && !old.empty() && *out.text != old) {
      auto pos = out.text->find(old);
      if (pos != std::string::npos && pos > 0)
        for (auto& d : s.decorations) {
          d.start += pos;
          d.end += pos;
        }
    }
    s.value = std::move(*out.text);
  }
  // Handled after the text, so that the new span covers the value as it now stands.
  if (out.decoration) {
    ValueDecoration d;
    d.fgColor = out.decoration->fgColor;
    d.bgColor = out.decoration->bgColor;
    d.bold = out.decoration->bold;
    d.italic = out.decoration->italic;
    d.underline = out.decoration->underline;
    d.start = 0;
    d.end = s.value.size();
    s.decorations.push_back(std::move(d));
  }
  return false;
}

// The step of each action type.
Step step_for(ActionType t) {
  switch (t) {
    case ActionType::conditional: return conditional;
    case ActionType::compareSelect: return compare_select;
    case ActionType::mathExpr: return math_expression;
    case ActionType::assignLocalVar:
    case ActionType::assignGlobalVar: return assign_variable;
    case ActionType::timeDelta:
    case ActionType::runningSum:
    case ActionType::runningMin:
    case ActionType::runningMax: return aggregate;
    case ActionType::macro: return macro;
    case ActionType::duplicate:
    case ActionType::splitCapture: return made_by_the_line_transformation;
    // A new action type lands here unless it gets a case above. One that needs variables written,
    // aggregate state or nested actions needs its own step, since apply_action answers only a text
    // and a decoration.
    default: return delegated;
  }
}

}  // namespace

std::string format_aggregate(double r, std::string_view base, int amount) {
  // Hex and binary go through a signed 128-bit integer; any other base name, "float" included, is
  // written by the decimal rule.
  if (base == "hex" || base == "binary") {
    int radix = base == "hex" ? 16 : 2;
    expressions::numbers::i128 i = expressions::numbers::saturating_i128(r);
    return expressions::numbers::i128_twos_complement(i, radix);
  }
  return expressions::numbers::decimal_rule(r, amount);
}

std::string format_math_value(const expressions::MathValue& v, std::string_view base, int bit_width, int amount) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  // Rounds up to whole hex digits: 13 bits need (13 + 3) / 4 = 4 digits.
  std::size_t pad_hex = bit_width > 0 ? (static_cast<std::size_t>(bit_width) + 3) / 4 : 0;
  // Integers are written exactly. The bases "float" and "scientific" have no effect on them and
  // give plain decimal digits, and `amount` is not used.
  if (auto* n = std::get_if<mpz_class>(&v)) {
    if (base == "hex") return expressions::numbers::big_to_string(*n, 16, pad_hex);
    if (base == "binary")
      return expressions::numbers::big_to_string(*n, 2, bit_width > 0 ? static_cast<std::size_t>(bit_width) : 0);
    return n->get_str(10);
  }
  double x = std::get<double>(v);
  if (base == "hex") {
    std::string digits = expressions::numbers::i128_twos_complement(expressions::numbers::saturating_i128(x), 16);
    // The pad is capped before zeros are inserted, so a huge bitWidth cannot ask for a huge text.
    pad_hex = std::min(pad_hex, expressions::numbers::kMaxPadDigits);
    if (digits.size() < pad_hex) digits.insert(0, pad_hex - digits.size(), '0');
    return digits;
  }
  if (base == "binary") return expressions::numbers::i128_twos_complement(expressions::numbers::saturating_i128(x), 2);
  if (base == "float")
    return amount >= 0 ? expressions::numbers::fixed_decimal(x, amount) : expressions::numbers::shortest_decimal(x);
  if (base == "scientific") return expressions::numbers::scientific(x);
  return expressions::numbers::decimal_rule(x, amount);
}

bool execute_mapping_sequence(const std::vector<MappingAction>& actions, const MacroLookup& macros,
                              std::set<std::string>& active_macros, SequenceState& s) {
  Run run{macros, active_macros, s};
  for (const auto& a : actions) {
    // Relaxed order is enough because only the flag itself is read. The check falls between
    // actions, so a cancelled sequence leaves the value as the finished actions made it.
    if (s.cancel.load(std::memory_order_relaxed)) return true;
    // A true answer from a nested branch or macro ends this sequence too, which carries the stop
    // up through all levels.
    if (step_for(a.actionType)(a, run)) return true;
  }
  return false;
}

}  // namespace regex_analysis::actions
