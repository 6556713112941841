/*
 * Words the refusals for JSON that nests too deep or does not parse; a depth of exactly kMaxDepth
 * still passes.
 */
#include "util/json_depth.hpp"

#include <fmt/format.h>

namespace util::json {

std::expected<void, std::string> check_depth(std::size_t depth, std::string_view what) {
  if (depth <= kMaxDepth) return {};
  return std::unexpected(fmt::format("{} nests deeper than {} levels", what, kMaxDepth));
}

std::string fmt_not_json(std::string_view what) { return fmt::format("{} is not valid JSON", what); }

}  // namespace util::json
