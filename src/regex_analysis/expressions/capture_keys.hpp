// Capture keys of a row: reading plain numbers and "N.M" copies made by
// duplicate actions, and the order in which keys run their actions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "regex_analysis/expressions/capture_values.hpp"

namespace regex_analysis::expressions {

// Digits only, at most one leading "+", at most 64 bits.
std::optional<std::uint64_t> parse_plain_decimal(std::string_view s);
// "N.M" with M not 0, or nothing.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_duplicate_key(std::string_view key);
// (N, M) for a copy key, (k, 0) for a plain number, (i64 max, 0) otherwise.
std::pair<std::uint64_t, std::uint64_t> capture_key_sort_key(std::string_view key);

}  // namespace regex_analysis::expressions
