// Math evaluation of actions: variables, capture references, both modes.
#include "regex_analysis/expressions/math_params.hpp"

#include <fmt/format.h>

#include "util/unicode_space.hpp"
#include "regex_analysis/expressions/graph_parse.hpp"
#include "regex_analysis/expressions/bigint_expr.hpp"
#include "regex_analysis/expressions/float_expr.hpp"
#include "regex_analysis/expressions/number_text.hpp"

namespace regex_analysis::expressions {

namespace {

// The characters allowed inside %name%. "%" is not among them, so the scan in resolve_bare_vars
// stops at the closing sign.
bool is_var_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ':' || c == '.' || c == '-';
}

// References left after substitution: %name% (no scope) is looked up as a
// local, then as a global; an unknown one is an error.
std::expected<std::string, std::string> resolve_bare_vars(const std::string& text,
                                                          const model::VariableTable& vars) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    // "%" is also the modulo operator, so a reference needs a letter or "_" right after it: "7%3"
    // and "7 % x" are copied unchanged.
    if (c == '%' && i + 1 < text.size() &&
        ((text[i + 1] >= 'a' && text[i + 1] <= 'z') || (text[i + 1] >= 'A' && text[i + 1] <= 'Z') ||
         text[i + 1] == '_')) {
      std::size_t k = i + 1;
      while (k < text.size() && is_var_char(text[k])) ++k;
      // Without a closing "%" this is no reference, as in "$1%PI": the sign is copied below and
      // the scan goes on with the next character.
      if (k < text.size() && text[k] == '%') {
        std::string_view ref(text.data() + i, k - i + 1);
        std::string_view name = ref.substr(1, ref.size() - 2);
        // A scope counts only with at least one character after the colon. Its letter is put in
        // lower case for the lookup, so "%G:total%" is searched as "%g:total%".
        if (name.size() > 2 && (name[1] == ':') &&
            (name[0] == 'g' || name[0] == 'G' || name[0] == 'l' || name[0] == 'L')) {
          bool global = name[0] == 'g' || name[0] == 'G';
          const auto* v = vars.find(fmt::format("%{}:{}%", global ? 'g' : 'l', name.substr(2)));
          // A scoped name has no fallback: a missing local is an error even when a global of that
          // name exists.
          if (!v) return std::unexpected(fmt::format("unknown variable '{}'", ref));
          // The value goes straight to the output and is not scanned again, so a reference inside
          // a value is not expanded here.
          out += v->value;
        } else if (const auto* l = vars.find(fmt::format("%l:{}%", name))) {
          out += l->value;
        } else if (const auto* g = vars.find(fmt::format("%g:{}%", name))) {
          out += g->value;
        } else {
          return std::unexpected(fmt::format("unknown variable '{}'", ref));
        }
        // Moves past the closing "%", which would otherwise be taken as the start of another
        // reference.
        i = k + 1;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

// "ref=base;ref=base" with blanks around the parts; a leading "$" on a ref is
// ignored; pieces without "=" are skipped.
std::string base_for(std::string_view capture_bases, std::string_view ref, std::string_view fallback) {
  // `ref` must come without "$", since only the listed names are stripped of it. The first match
  // wins: with "$1=a; 2 = b", the ref "2" gives "b".
  std::string_view rest = capture_bases;
  while (!rest.empty()) {
    auto semi = rest.find(';');
    std::string_view piece = rest.substr(0, semi);
    // The last piece has no semicolon; the empty rest then ends the loop.
    rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
    auto eq = piece.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view r = util::trim_unicode(piece.substr(0, eq));
    if (r.starts_with('$')) r.remove_prefix(1);
    if (r == ref) return std::string(util::trim_unicode(piece.substr(eq + 1)));
  }
  return std::string(fallback.empty() ? "decimal" : fallback);
}

// The view refers to text held for `caps` and owns nothing, so it must not be used after `caps` is
// gone.
std::expected<std::string_view, std::string> capture_text(const CaptureValues& caps, std::string_view ref) {
  auto it = caps.find(ref);
  if (it == caps.end()) return std::unexpected(fmt::format("unknown capture '${}'", ref));
  return std::string_view(it->second);
}

}  // namespace

// Table substitution comes first, then the bare names, then the size limit, and only then one of
// the two evaluators. Errors from these steps are returned as "ERR:" text in the string
// alternative, so a caller tells failure from a number by the variant and the prefix.
MathValue evaluate_math_text(std::string_view expr_in, const CaptureValues& capture_values,
                             const model::VariableTable& vars, const MathOptions& options) {
  const std::string_view capture_bases = options.capture_bases, input_base = options.input_base;
  auto err = [](std::string_view m) { return MathValue(fmt::format("ERR:{}", m)); };
  std::string substituted = vars.substitute(expr_in);
  auto expr = resolve_bare_vars(substituted, vars);
  if (!expr) return err(expr.error());
  // Measured after substitution because a short expression can grow through its variables. Exactly
  // 65536 bytes still pass.
  if (expr->size() > kMaxExpressionBytes)
    return err(fmt::format("expression too long ({} bytes, limit {})", expr->size(), kMaxExpressionBytes));

  if (options.bigint_mode) {
    // Called by the parser for each reference it meets, so a capture that is not an integer
    // matters only if the expression names it.
    bigint_expr::RefResolver refs = [&](std::string_view ref) -> std::expected<mpz_class, std::string> {
      auto text = capture_text(capture_values, ref);
      if (!text) return std::unexpected(text.error());
      std::string base = base_for(capture_bases, ref, input_base);
      std::string_view t = util::trim_unicode(*text);
      // The sign is taken off and put back after parsing, so parse_capture_value sees the
      // magnitude: "-12" is read as 12 and then negated.
      bool neg = t.starts_with('-');
      if (neg) t.remove_prefix(1);
      auto v = bigint_expr::parse_capture_value(t, base);
      if (!v) return std::unexpected(fmt::format("capture '${}' value '{}' is not a {} integer", ref, *text, base));
      return neg ? mpz_class(-*v) : *v;
    };
    // `cancel` and `budget` are handed to this evaluator alone; the floating-point path below does
    // not consult them.
    auto r = bigint_expr::evaluate(*expr, refs, options.cancel, options.budget);
    if (!r) return err(r.error());
    return MathValue(std::move(*r));
  }

  float_expr::RefResolver refs = [&](std::string_view ref) -> std::expected<double, std::string> {
    auto text = capture_text(capture_values, ref);
    if (!text) return std::unexpected(text.error());
    std::string base = base_for(capture_bases, ref, input_base);
    std::string_view t = util::trim_unicode(*text);
    bool neg = t.starts_with('-');
    // Decimal captures get the wide number rule first, sign included, so "1.5", "inf" and even
    // "ff" (255) are accepted in this mode.
    if (base == "decimal") {
      if (auto d = expressions::graph_parse_f64(t)) return *d;
    }
    // Reached for the other bases, and for decimal text that the rule above refused. The integer
    // may have any size and is rounded to a double before its sign returns.
    std::string_view mag = neg ? t.substr(1) : t;
    if (auto v = bigint_expr::parse_capture_value(mag, base)) {
      double d = numbers::big_to_double(*v);
      return neg ? -d : d;
    }
    return std::unexpected(fmt::format("capture '${}' value '{}' is not a number", ref, *text));
  };
  auto r = float_expr::evaluate(*expr, refs);
  if (!r) return err(r.error());
  return MathValue(*r);
}

MathValue evaluate_math_params(const model::MappingAction& action, const CaptureValues& capture_values,
                               const VarMap& user_defaults, const VarMap& globals, const VarMap& locals,
                               const std::atomic<bool>* cancel, BigBudget* budget) {
  const auto& p = action.params;
  // The table is rebuilt on every call; a caller that already has one can use evaluate_math_text
  // directly.
  auto vars = build_effective_var_table(user_defaults, globals, locals);
  // MathOptions holds only views, so these strings own the text until the evaluation returns. A
  // missing `text` is evaluated as an empty expression.
  const std::string capture_bases = p.captureBases.value_or(""), input_base = p.inputBase.value_or("decimal");
  return evaluate_math_text(p.text.value_or(""), capture_values, vars,
                            {.bigint_mode = p.bigintMode.value_or(false),
                             .capture_bases = capture_bases,
                             .input_base = input_base,
                             .cancel = cancel,
                             .budget = budget});
}

}  // namespace regex_analysis::expressions
