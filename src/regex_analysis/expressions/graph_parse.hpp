// The one rule by which a number is read out of a capture text, shared by the
// engine's running aggregates, the action catalogue and the chart data.
#pragma once

#include <optional>
#include <string_view>

namespace regex_analysis::expressions {

// The text trimmed of white space (Unicode White_Space included), read as a
// decimal floating-point literal (also "inf", "infinity", "nan" in any
// case); failing that, with every leading "0x" and then every leading "0X"
// removed, a signed 64-bit integer in base 16 (so bare hexadecimal digits
// count: "ff" is 255, "0x-10" is -16, "-0x10" is no number); failing that
// no number.
std::optional<double> graph_parse_f64(std::string_view text);

}  // namespace regex_analysis::expressions
