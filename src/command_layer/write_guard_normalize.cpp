/*
 * Splits a path at its slashes, keeps the surviving components on a stack and joins them again.
 */
#include "command_layer/write_guard_normalize.hpp"

#include <vector>

namespace command_layer::write_guard {

std::string lexical_normalize(std::string_view path) {
  bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view c = path.substr(i, j - i);
    if (c.empty() || c == ".") {
      // dropped
    } else if (c == "..") {
      // Only a real name is popped: "a/../../b" becomes "../b", while "/../b" becomes "/b".
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!rooted) parts.push_back(c);
      // a ".." above the root is dropped
    } else {
      parts.push_back(c);
    }
    i = j + 1;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  // An empty path, or one like "a/..", comes out empty, not as ".".
  return out;
}

}  // namespace command_layer::write_guard
