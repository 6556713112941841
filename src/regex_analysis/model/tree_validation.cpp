// The check a filter file's node views must pass before they become a
// tree: every listed child exists, is listed once, names its lister as its
// parent, and no children lists form a cycle.
#include <unordered_map>

#include <fmt/format.h>

#include "regex_analysis/model/regex_tree.hpp"

namespace regex_analysis::model {

std::expected<void, std::string> validate_tree_views(const std::vector<TreeNodeView>& views) {
  // A later view of the same id replaces an earlier one when loaded.
  std::unordered_map<std::string, const TreeNodeView*> byId;
  byId.reserve(views.size());
  for (const auto& v : views) byId[v.id] = &v;

  std::unordered_map<std::string, std::string> listedBy;
  listedBy.reserve(byId.size());
  for (const auto& v : views) {
    if (byId[v.id] != &v) continue;
    for (const auto& child : v.children) {
      auto it = byId.find(child);
      if (it == byId.end())
        return std::unexpected(fmt::format(
            "Invalid filter file: node '{}' lists child '{}', which is not in the file", v.id,
            child));
      if (auto [at, fresh] = listedBy.emplace(child, v.id); !fresh)
        return std::unexpected(fmt::format(
            "Invalid filter file: node '{}' is listed as a child more than once (under '{}' and '{}')",
            child, at->second, v.id));
      const auto& parent = it->second->parentId;
      if (!parent || *parent != v.id)
        return std::unexpected(fmt::format(
            "Invalid filter file: node '{}' is listed under '{}' but its parent is {}", child, v.id,
            parent ? fmt::format("'{}'", *parent) : std::string("not set")));
    }
  }

  // Every node hangs below a node that nobody lists; the rest sit on a cycle.
  std::unordered_map<std::string, bool> reached;
  std::vector<const TreeNodeView*> stack;
  for (const auto& [id, v] : byId)
    if (!listedBy.contains(id)) stack.push_back(v);
  while (!stack.empty()) {
    const TreeNodeView* v = stack.back();
    stack.pop_back();
    if (reached[v->id]) continue;
    reached[v->id] = true;
    for (const auto& child : v->children) stack.push_back(byId[child]);
  }
  for (const auto& v : views)
    if (!reached[v.id])
      return std::unexpected(
          fmt::format("Invalid filter file: the children lists form a cycle through node '{}'", v.id));
  return {};
}

}  // namespace regex_analysis::model
