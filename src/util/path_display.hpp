// The display form of a path in messages and replies: the text of the path
// with invalid UTF-8 replaced by U+FFFD. (The long-path prefixes that some
// platforms add do not exist on POSIX; the function still strips them if a
// path carries one, so texts from other systems display the same way.)
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace util::path_display {

std::string display(std::string_view path);
inline std::string display(const std::filesystem::path& p) { return display(std::string_view(p.native())); }

}  // namespace util::path_display
