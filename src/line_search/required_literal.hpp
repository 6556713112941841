// The longest run of plain text that every match of a pattern must contain,
// when one can be read off the pattern safely (no top-level alternation, no
// case-insensitive or extended flags). The searchers look for it with
// memmem and run the pattern only on the lines that hold it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace line_search {

inline constexpr std::size_t kMinRequiredLiteral = 3;

std::optional<std::string> required_literal(std::string_view pattern);

}  // namespace line_search
