// Reading an action's integer input in its named base ("hex", "binary", any
// other name: decimal) as a signed 128-bit integer.
#pragma once

#include <optional>
#include <string_view>

#include "regex_analysis/expressions/number_text.hpp"

namespace regex_analysis::actions {

// Trims white space; "hex" removes one leading 0x/0X/&h/&H and reads base 16,
// "binary" removes one leading 0b/0B/&b/&B and reads base 2, any other name
// reads base 10. One optional sign; nothing when the text does not read.
std::optional<expressions::numbers::i128> parse_with_base(std::string_view text, std::string_view base);

}  // namespace regex_analysis::actions
