// The one rule by which a number is read out of a capture text, shared by the
// engine's running aggregates, the action catalogue and the chart data.
#pragma once

#include <optional>
#include <string_view>

namespace regex_analysis::expressions {

// The text trimmed of white space, read as a decimal floating-point number
// (optional sign, fraction, exponent, inf and nan); failing that an unsigned
// 64-bit hexadecimal integer after "0x" or "0X"; failing that nothing.
std::optional<double> graph_parse_f64(std::string_view text);

}  // namespace regex_analysis::expressions
