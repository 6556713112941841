// Helpers of the conditions of the action sequence: a process-wide cache of
// compiled condition patterns, and reading condition operands as numbers in
// a named format ("decimal", "hex", "binary", "double").
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "regex/regex.hpp"

namespace regex_analysis::actions {

inline constexpr std::size_t kConditionCacheCapacity = 256;

// The compiled pattern, shared, or nothing when it does not compile. At most
// kConditionCacheCapacity patterns are kept; later ones compile on every use.
std::shared_ptr<const regex::Regex> cached_compile_regex(std::string_view pattern);

// Trims Unicode white space; "hex" and "binary" remove every leading
// repetition of each of their prefixes in turn, then read a signed 64-bit
// integer; "double" reads a decimal float (sign, fraction, exponent, inf,
// nan); any other format a signed 64-bit decimal integer.
std::optional<double> parse_numeric_for_condition(std::string_view text, std::string_view format);

}  // namespace regex_analysis::actions
