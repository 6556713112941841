// The body of a JSON string written fast, byte for byte as the JSON
// library's compact dump writes it with invalid UTF-8 replaced: \" \\ \b
// \f \n \r \t, \u00xx for the other control bytes, valid UTF-8 as it is,
// each invalid sequence as one U+FFFD. Long texts are cut at borders where
// both sides escape to the same bytes as the whole, so that their parts can
// be escaped on several threads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace util::json {

// Appends the escaped form of `text` (without quotes) to `out`.
void append_escaped(std::string& out, std::string_view text);

// The size of what `append_escaped` appends for `text`.
std::size_t escaped_size(std::string_view text);

// The first border at or after `at` (at most the text's size): a byte that
// does not continue a multi-byte character, so that a sequence left open
// before it is replaced the same way whether the text goes on or ends there.
std::size_t escape_border(std::string_view text, std::size_t at);

}  // namespace util::json
