// How deep JSON values nest, and one limit for all of them: the reader of
// files refuses deeper text, request bodies are parsed with the same limit,
// and writers refuse records that would nest deeper, so that whatever the
// program saves it can read back. Depth counts containers around a value:
// the top value is at depth 0.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace util::json {

// The deepest level a value may sit at.
inline constexpr std::size_t kMaxDepth = 128;

// The depth of the deepest value inside `v` (0 for a scalar or an empty
// container at the top). Walks with a stack of its own, so any depth is safe.
template <class JsonT>
std::size_t nesting_depth(const JsonT& v) {
  std::size_t deepest = 0;
  std::vector<std::pair<const JsonT*, std::size_t>> todo{{&v, 0}};
  while (!todo.empty()) {
    auto [node, depth] = todo.back();
    todo.pop_back();
    if (depth > deepest) deepest = depth;
    if (node->is_structured())
      for (const auto& child : *node) todo.emplace_back(&child, depth + 1);
  }
  return deepest;
}

// "{what} nests deeper than 128 levels" when `depth` exceeds the limit.
std::expected<void, std::string> check_depth(std::size_t depth, std::string_view what);
// "{what} is not valid JSON"
std::string fmt_not_json(std::string_view what);

// Parses a whole JSON text that comes from outside (a request body) with
// the depth limit. The parser and the value's own destruction work without
// recursion, so a hostile text costs memory in proportion to its size and
// never the stack. Errors: "not valid JSON" or the depth refusal.
template <class JsonT>
std::expected<JsonT, std::string> parse_limited(std::string_view text, std::string_view what) {
  struct TooDeep {};
  try {
    JsonT j = JsonT::parse(
        text,
        [](int depth, typename JsonT::parse_event_t, JsonT&) {
          if (static_cast<std::size_t>(depth) > kMaxDepth) throw TooDeep{};
          return true;
        },
        false);
    if (j.is_discarded()) return std::unexpected(fmt_not_json(what));
    return j;
  } catch (const TooDeep&) {
    auto r = check_depth(kMaxDepth + 1, what);
    return std::unexpected(r.error());
  }
}

}  // namespace util::json
