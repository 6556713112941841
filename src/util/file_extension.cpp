#include "util/file_extension.hpp"

#include "util/text.hpp"

namespace util {

bool has_extension(std::string_view path, std::initializer_list<std::string_view> accepted) {
  const auto slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "..") return false;
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = name.substr(dot + 1);
  if (!is_valid_utf8(ext)) return false;
  for (auto a : accepted)
    if (iequals_ascii(ext, a)) return true;
  return false;
}

}  // namespace util
