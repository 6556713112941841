// Unicode white space (the White_Space property) and trimming by it, on the
// bytes of well-formed UTF-8, as table cells, sort keys and spill-file lines
// use it.
#pragma once

#include <cstddef>
#include <string_view>

namespace util {

// Length in bytes of the White_Space character that starts `s`, or 0.
std::size_t white_space_at(std::string_view s);
// Length in bytes of the White_Space character that ends `s`, or 0.
std::size_t white_space_before_end(std::string_view s);

// `s` without leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view s);

}  // namespace util
