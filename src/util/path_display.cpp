/*
 * Makes the text valid, then strips the longer prefix before trying the shorter, which would match
 * it too: \\?\UNC\srv\a becomes \\srv\a.
 */
#include "util/path_display.hpp"

#include "util/text.hpp"

namespace util::path_display {

std::string display(std::string_view path) {
  std::string text = util::to_valid_utf8(path);
  if (text.starts_with("\\\\?\\UNC\\")) return "\\\\" + text.substr(8);
  if (text.starts_with("\\\\?\\")) return text.substr(4);
  return text;
}

}  // namespace util::path_display
