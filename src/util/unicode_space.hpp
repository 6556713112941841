// Unicode white space (the White_Space property) and trimming by it on
// UTF-8 text. Only well-formed characters count as space: an invalid byte
// is a character of its own (U+FFFD) and ends the trimming there.
#pragma once

#include <cstddef>
#include <string_view>

namespace util {

bool is_unicode_space(char32_t c);

// Length in bytes of the White_Space character that starts `s`, or 0.
std::size_t white_space_at(std::string_view s);
// Length in bytes of the White_Space character that ends `s`, or 0.
std::size_t white_space_before_end(std::string_view s);
// The first position at or after `i` that does not start Unicode white space.
std::size_t skip_white_space(std::string_view s, std::size_t i);

// `s` without White_Space characters at the start, the end or both.
std::string_view trim_unicode(std::string_view s);
std::string_view trim_unicode_start(std::string_view s);
std::string_view trim_unicode_end(std::string_view s);

}  // namespace util
