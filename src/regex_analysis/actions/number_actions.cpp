// Number actions: abs, numberFormat, mathEquation and cyclesToTime.
#include <cmath>

#include <fmt/format.h>

#include "regex_analysis/actions/action_choices.hpp"
#include "regex_analysis/actions/action_families.hpp"
#include "regex_analysis/actions/parse_with_base.hpp"
#include "util/unicode_space.hpp"
#include "regex_analysis/expressions/graph_parse.hpp"
#include "regex_analysis/expressions/math_params.hpp"
#include "regex_analysis/expressions/number_text.hpp"

namespace regex_analysis::actions::family {

namespace {

// The view points into the optional's string, so it must not outlive the parameters it came from.
std::string_view base_of(const std::optional<std::string>& b) {
  return b ? std::string_view(*b) : std::string_view("decimal");
}

// A plain decimal literal: optional sign, digits, optional fraction.
bool plain_decimal(std::string_view s) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  auto dot = s.find('.');
  std::string_view ip = s.substr(0, dot);
  std::string_view fp = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
  // Digits are required on both sides of a point, so ".5", "5." and "1e5" are all refused.
  if (ip.empty() || ip.find_first_not_of("0123456789") != std::string_view::npos) return false;
  if (dot != std::string_view::npos && (fp.empty() || fp.find_first_not_of("0123456789") != std::string_view::npos))
    return false;
  return true;
}

std::string group_thousands(const std::string& num) {
  std::size_t b = (!num.empty() && (num[0] == '-' || num[0] == '+')) ? 1 : 0;
  std::size_t e = num.find('.');
  if (e == std::string::npos) e = num.size();
  std::string out = num.substr(0, b);
  // Only the digits between sign and point are grouped, counted from the right. "-1234567.891" has
  // 7 of them, so commas go in before i = 1 and i = 4, giving "-1,234,567.891".
  std::size_t digits = e - b;
  for (std::size_t i = 0; i < digits; ++i) {
    if (i > 0 && (digits - i) % 3 == 0) out += ',';
    out += num[b + i];
  }
  out += num.substr(e);
  return out;
}

Out abs_action(const Params& p, std::string_view v) {
  std::string_view in = base_of(p.raw.inputBase);
  std::string_view out = base_of(p.raw.outputBase);
  // The integer reading comes first because an mpz_class holds any size exactly, while the double
  // below would round long integers.
  if (auto n = read_integer(v, in)) return write_integer(mpz_class(abs(*n)), out, -1, false);
  // Only the decimal bases fall back to a floating-point reading; hex or binary text that is no
  // integer gives nothing.
  if (in == "decimal" || in == "double" || in == "float") {
    if (auto d = expressions::graph_parse_f64(v)) return expressions::numbers::shortest_decimal(std::fabs(*d));
  }
  return std::nullopt;
}

Out number_format(const Params& p, std::string_view v) {
  std::string_view in = base_of(p.raw.inputBase);
  int places = p.raw.amount.value_or(-1);
  bool thousands = p.raw.format && p.raw.format->find("thousands") != std::string::npos;
  std::string text;
  if (in == "hex" || in == "binary") {
    auto n = read_integer(v, in);
    if (!n) return std::nullopt;
    text = n->get_str(10);
    // An integer has no fraction, so the places are plain zeros: hex ff with 2 places gives
    // "255.00". With 0 places no point is added.
    if (places > 0) {
      text.push_back('.');
      text.append(static_cast<std::size_t>(std::min(places, expressions::numbers::kMaxPlaces)), '0');
    }
  } else {
    std::string_view t = util::trim_unicode(v);
    auto d = expressions::graph_parse_f64(t);
    if (!d) return std::nullopt;
    // An explicit number of places wins. Without one, a plain literal keeps its own digits, so
    // "1.50" keeps its last zero and long numbers aren't rounded through the double.
    if (places >= 0) {
      text = expressions::numbers::fixed_decimal(*d, places);
    } else if (plain_decimal(t)) {
      text = std::string(t.starts_with('+') ? t.substr(1) : t);  // the input's own digits
    } else {
      text = expressions::numbers::decimal_rule(*d, -1);
    }
  }
  // Grouping comes last, since it works on the finished text and leaves the fraction alone.
  return thousands ? group_thousands(text) : text;
}

Out math_equation(const Params& p, std::string_view v) {
  std::string_view in = base_of(p.raw.inputBase);
  std::string_view out = base_of(p.raw.outputBase);
  std::optional<double> x;
  if (in == "hex" || in == "binary") {
    if (auto n = parse_with_base(v, in)) x = static_cast<double>(*n);
  } else {
    x = expressions::graph_parse_f64(v);
  }
  if (!x) return std::nullopt;
  // The expression sees the input as decimal text whatever its base, under both names: hex ff
  // arrives as 255.
  std::string num = expressions::numbers::shortest_decimal(*x);
  expressions::CaptureValues caps{{"value", num}, {"x", num}};
  auto r = expressions::evaluate_math_text(p.text, caps, p.vars);
  // A string result is passed on as the action's output without the output base or places being
  // applied.
  if (auto* s = std::get_if<std::string>(&r)) return *s;
  double d = std::get<double>(r);
  int bw = p.raw.bitWidth.value_or(-1);
  if (out == "hex" || out == "binary") {
    // Hex and binary output need an integer, so the double is clamped to the 128-bit range first.
    // It then passes through decimal text because mpz_class has no constructor from a 128-bit
    // integer.
    expressions::numbers::i128 i = expressions::numbers::saturating_i128(d);
    mpz_class m;
    m.set_str(expressions::numbers::i128_to_string(i), 10);
    return write_integer(m, out, bw, false);
  }
  return expressions::numbers::decimal_rule(d, p.raw.amount.value_or(-1));
}

Out cycles_to_time(const Params& p, std::string_view v) {
  std::string_view in = base_of(p.raw.inputBase);
  std::optional<double> cycles;
  if (in == "hex" || in == "binary") {
    if (auto n = parse_with_base(v, in)) cycles = static_cast<double>(*n);
  } else {
    cycles = expressions::graph_parse_f64(v);
  }
  if (!cycles) return std::nullopt;
  // Text made only of white space counts as no frequency and selects the default.
  std::string freq_text = p.has_text && !util::trim_unicode(p.text).empty() ? std::string(util::trim_unicode(p.text))
                                                                     : std::string(choices::kDefaultClockMHz);
  auto mhz = expressions::graph_parse_f64(freq_text);
  // Writing the test as !(x > 0) also catches NaN, and refusing zero keeps the division below
  // defined. The error is returned as the value's text.
  if (!mhz || !(*mhz > 0) || !std::isfinite(*mhz))
    return fmt::format("ERR:invalid clock frequency '{}'", freq_text);
  std::string unit = p.raw.format.value_or(std::string(choices::kDefaultTimeUnit));
  double factor;
  if (unit == "ps") factor = 1e12;
  else if (unit == "us") factor = 1e6;
  else if (unit == "ms") factor = 1e3;
  else if (unit == "s") factor = 1;
  else {
    // An unknown unit is overwritten as well, so that the printed unit matches the factor used.
    unit = "ns";
    factor = 1e9;
  }
  // Cycles over hertz gives seconds, and the factor scales them to the unit: 1000 cycles at 200
  // MHz is 1000 * 1e9 / 2e8 = 5000 ns.
  double t = *cycles * factor / (*mhz * 1e6);
  std::string num = expressions::numbers::fixed_decimal(t, choices::kCycleTimeDecimals);
  // Zeros are stripped only after a point, otherwise "5000" would shrink to "5". "12.500" becomes
  // "12.5", and "5000.000" loses its point too.
  if (num.find('.') != std::string::npos) {
    while (num.back() == '0') num.pop_back();
    if (num.back() == '.') num.pop_back();
  }
  // A tiny negative time rounds to a negative zero, whose sign is dropped here.
  if (num == "-0") num = "0";
  return fmt::format("{} {}", num, unit);
}

}  // namespace

Out number_action(ActionType t, const Params& p, std::string_view v) {
  switch (t) {
    case ActionType::abs: return abs_action(p, v);
    case ActionType::numberFormat: return number_format(p, v);
    case ActionType::mathEquation: return math_equation(p, v);
    case ActionType::cyclesToTime: return cycles_to_time(p, v);
    default: return std::nullopt;
  }
}

}  // namespace regex_analysis::actions::family
