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
#include <unordered_set>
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
//
// With `repeated`, every key that one object of the text holds twice is
// noted there (the parsed value keeps the later one), with the key of the
// top object under which it came.
struct RepeatedKey {
  std::string argument;  // the key of the top object the repeat lies under
  std::string key;       // the repeated key
};
using RepeatedKeys = std::vector<RepeatedKey>;

template <class JsonT>
std::expected<JsonT, std::string> parse_limited(std::string_view text, std::string_view what,
                                                RepeatedKeys* repeated = nullptr) {
  struct TooDeep {};
  std::vector<std::unordered_set<std::string>> open_objects;
  std::string argument;
  try {
    JsonT j = JsonT::parse(
        text,
        [&](int depth, typename JsonT::parse_event_t event, JsonT& parsed) {
          if (static_cast<std::size_t>(depth) > kMaxDepth) throw TooDeep{};
          if (!repeated) return true;
          using Event = typename JsonT::parse_event_t;
          if (event == Event::object_start) {
            open_objects.emplace_back();
          } else if (event == Event::object_end) {
            if (!open_objects.empty()) open_objects.pop_back();
          } else if (event == Event::key && parsed.is_string() && !open_objects.empty()) {
            const auto& key = parsed.template get_ref<const std::string&>();
            if (depth == 1) argument = key;
            if (!open_objects.back().insert(key).second) repeated->push_back({argument, key});
          }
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
