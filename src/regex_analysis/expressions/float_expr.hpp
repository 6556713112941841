// The floating-point math language: + - * / % ^ (power, right-associative),
// the comparisons == != < > <= >= (1 or 0, binding loosest),
// unary minus, parentheses, the functions abs sqrt floor ceil round sign min
// max sin cos tan asin acos atan atan2 exp ln log2 log10, the constants PI E
// TAU, literals 12.5 1e3 0xFF 0b1010 0o17 and capture references $1 $a.1.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace regex_analysis::expressions::float_expr {

using RefResolver = std::function<std::expected<double, std::string>(std::string_view ref)>;

std::expected<double, std::string> evaluate(std::string_view expr, const RefResolver& refs);

}  // namespace regex_analysis::expressions::float_expr
