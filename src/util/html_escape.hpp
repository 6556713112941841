// HTML escaping of values inserted into HTML (reports, exports, tables), as
// text or as the value of a double-quoted attribute.
#pragma once

#include <string>
#include <string_view>

namespace util {

// "&" to "&amp;", "<" to "&lt;", ">" to "&gt;", '"' to "&quot;" and "'" to
// "&#39;"; nothing else changes.
std::string escape_html(std::string_view text);

// Only "&", "<" and ">": the escaping of editor text runs, whose quotes
// must reach the token expansion unchanged.
std::string escape_html_text(std::string_view text);

}  // namespace util
