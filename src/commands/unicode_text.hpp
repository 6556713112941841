// Lower-casing text code point by code point for the commands' searches
// (invalid bytes become U+FFFD).
#pragma once

#include <string>
#include <string_view>

namespace commands {

std::string unicode_lower(std::string_view s);
// Appends the lower-cased form of `s` to `out` (cleared first).
void unicode_lower_into(std::string_view s, std::string& out);

}  // namespace commands
