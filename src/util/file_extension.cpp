/*
 * One function finds the dot by position alone; the other compares the text after it with the
 * accepted list.
 */
#include "util/file_extension.hpp"

#include "util/text.hpp"

namespace util {

std::size_t extension_dot(std::string_view path, LeadingDot leading) {
  const auto slash = path.find_last_of('/');
  const std::size_t name_at = slash == std::string_view::npos ? 0 : slash + 1;
  const auto dot = path.find_last_of('.');
  // The last "." may belong to a directory: in "a.d/file" it is at 1, before the name at 4.
  if (dot == std::string_view::npos || dot < name_at) return std::string_view::npos;
  if (dot == name_at && leading == LeadingDot::PartOfName) return std::string_view::npos;
  return dot;
}

bool has_extension(std::string_view path, std::initializer_list<std::string_view> accepted) {
  const auto dot = extension_dot(path, LeadingDot::PartOfName);
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = path.substr(dot + 1);
  // In ".." the last dot is not the name's first character, so it is found above, and the empty
  // text after it is refused here.
  if (ext.empty() || !is_valid_utf8(ext)) return false;
  for (auto a : accepted)
    if (iequals_ascii(ext, a)) return true;
  return false;
}

}  // namespace util
