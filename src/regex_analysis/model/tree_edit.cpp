// Node editing of the analysis tree: add, delete, move, update, enable,
// stale marking and clearing of results, the node list and macro expansion.
#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/model/tree_walk.hpp"
#include "util/unicode_space.hpp"

namespace regex_analysis::model {

namespace {

std::string not_found(const std::string& id) { return fmt::format("Node '{}' not found", id); }

// True when `s` is empty or only Unicode White_Space.
bool blank(std::string_view s) { return util::trim_unicode_start(s).empty(); }

// Drops entries that are empty or white space only and keeps the order of the rest.
std::vector<std::string> without_blank(std::vector<std::string> list) {
  std::erase_if(list, [](const std::string& s) { return blank(s); });
  return list;
}

}  // namespace

RegexTree::RegexTree() {
  RegexNode root = RegexNode::make("root", std::nullopt);
  root.summary = "Root File";
  nodes.put(rootId, std::move(root));
}

// One counter serves all prefixes, so a number is used once per tree: from 4, a node gets node_4
// and the next action act_5.
std::string RegexTree::next_id(std::string_view prefix) {
  return fmt::format("{}{}", prefix, idCounter++);
}

std::expected<std::string, std::string> RegexTree::add_node(const std::string& parentId,
                                                            std::string pattern,
                                                            std::string replacement,
                                                            SearchType searchType) {
  RegexNode* parent = node(parentId);
  if (!parent) return std::unexpected(fmt::format("Parent node '{}' not found", parentId));
  std::string id = next_id("node_");
  RegexNode n = RegexNode::make(id, parentId);
  n.searchPattern = std::move(pattern);
  n.replacePattern = std::move(replacement);
  n.searchType = searchType;
  // The parent is updated before the new node is stored, because the put may move nodes and leave
  // this pointer dangling.
  parent->children.push_back(id);
  nodes.put(id, std::move(n));
  return id;
}

Result RegexTree::delete_node(const std::string& id) {
  if (id == rootId) return std::unexpected(std::string("Cannot delete root node"));
  std::vector<std::string> doomed = subtree_preorder(nodes, id);
  std::unordered_set<std::string> gone(doomed.begin(), doomed.end());
  // Makes sure markers of `id` itself are dropped below, whatever the subtree list holds.
  gone.insert(id);
  // Children go before their parents, as a depth-first delete would.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
    RegexNode* n = node(*it);
    if (!n) continue;
    if (n->parentId) {
      // Unlinking matters most for the top node, whose parent survives and would otherwise list a
      // missing child.
      if (RegexNode* p = node(*n->parentId)) std::erase(p->children, *it);
    }
    nodes.erase(*it);
  }
  std::erase_if(markers, [&](const MarkerEntry& m) { return gone.contains(m.nodeId); });
  return {};
}

Result RegexTree::move_node(const std::string& id, std::int32_t offset) {
  if (id == rootId) return std::unexpected(std::string("Cannot move root node"));
  RegexNode* n = node(id);
  if (!n) return std::unexpected(not_found(id));
  if (!n->parentId) return std::unexpected(fmt::format("Node '{}' has no parent", id));
  RegexNode* p = node(*n->parentId);
  if (!p) return std::unexpected(fmt::format("Parent node '{}' not found", *n->parentId));
  auto& list = p->children;
  auto it = std::find(list.begin(), list.end(), id);
  if (it == list.end())
    return std::unexpected(fmt::format("Node '{}' is not listed under parent '{}'", id, *n->parentId));
  const std::int64_t i = it - list.begin();
  const std::int64_t t = i + offset;
  // A target outside the list is no error and leaves the order as it is: the first child moved by
  // -1 gives t = -1.
  if (t >= 0 && t < static_cast<std::int64_t>(list.size()))
    std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(t)]);
  return {};
}

Result RegexTree::update_node(const std::string& id, NodeEdit edit) {
  RegexNode* n = node(id);
  if (!n) return std::unexpected(not_found(id));
  // Nodes of other kinds take only the summary from the edit; its search fields are ignored.
  if (n->nodeKind == NodeKind::search) {
    n->searchPattern = std::move(edit.pattern);
    // Blank extra patterns are dropped, while the main pattern is stored as given.
    n->extraPatterns = without_blank(std::move(edit.extraPatterns));
    n->replacePattern = std::move(edit.replacement);
    n->extraReplacements = without_blank(std::move(edit.extraReplacements));
    n->searchType = edit.searchType;
    // View and table configuration change together. Without a view in the edit, its table
    // configuration is ignored and the node keeps both; with one, an absent configuration removes
    // the stored one.
    if (edit.resultView) {
      n->resultView = *edit.resultView;
      n->tableConfig = std::move(edit.tableConfig);
    }
  }
  n->summary = std::move(edit.summary);
  mark_stale(id);
  return {};
}

Result RegexTree::set_node_enabled(const std::string& id, bool enabled) {
  if (id == rootId && !enabled) return std::unexpected(std::string("Cannot disable root node"));
  RegexNode* n = node(id);
  if (!n) return std::unexpected(not_found(id));
  n->enabled = enabled;
  // Enabling keeps old results but marks them stale; disabling discards them for the whole
  // subtree. The enabled flags of descendants do not change.
  if (enabled) mark_stale(id);
  else clear_subtree_runtime(id);
  return {};
}

// Only nodes with a finished run become stale. Other states, such as idle, stay, because they have
// no outcome that could be out of date.
void RegexTree::mark_stale(const std::string& id) {
  for (const auto& nid : subtree_preorder(nodes, id)) {
    RegexNode* n = node(nid);
    if (n->state == NodeState::success || n->state == NodeState::error ||
        n->state == NodeState::noResults)
      n->state = NodeState::stale;
  }
}

namespace {
void clear_runtime(RegexNode& n) {
  n.clear_rows();
  n.captureMaxText.clear();
  n.state = NodeState::idle;
}
}  // namespace

void RegexTree::clear_subtree_runtime(const std::string& id) {
  for (const auto& nid : subtree_preorder(nodes, id)) clear_runtime(*node(nid));
}

void RegexTree::clear_all_results() {
  for (auto& [id, n] : nodes) {
    clear_runtime(n);
    // A reset session must not keep serving the rows of an earlier file.
    n.spill.reset();
  }
  // Report outputs and variables come from the earlier results, so they go too, while macros,
  // markers and the nodes' settings stay.
  clear_generated_outputs();
  variables.clear();
}

// Replaces each ${name} by its macro's body, in repeated passes, because a body may refer to other
// macros. With a = \d and b = ${a}+, the pattern ${b} becomes ${a}+ and then \d+, in one pass or
// two depending on which macro is visited first. Passes end when nothing changes or at the pass
// limit; references to unknown names stay as written.
std::expected<std::string, std::string> RegexTree::expand_regex_macros(
    const std::string& pattern) const {
  if (regexMacros.empty()) return pattern;
  std::string text = pattern;
  for (int pass = 0; pass < kMaxMacroPasses; ++pass) {
    bool changed = false;
    for (const auto& [name, body] : regexMacros) {
      const std::string ref = "${" + name + "}";
      if (text.find(ref) == std::string::npos) continue;
      std::string next;
      std::size_t from = 0;
      while (true) {
        std::size_t at = text.find(ref, from);
        if (at == std::string::npos) break;
        next.append(text, from, at - from);
        next.append(body);
        // Checked after each insertion so that a text with many references cannot grow far past
        // the limit before it is refused.
        if (next.size() > kMaxExpandedPatternBytes) break;
        // Continues in the old text behind the reference, so the inserted body is not searched
        // again here. A macro a = x${a} thus grows by one x per pass instead of looping forever.
        from = at + ref.size();
      }
      // Adds the rest after the last reference. If the loop stopped at the size limit, `next` is
      // already too long and the check below reports it.
      next.append(text, from, std::string::npos);
      if (next.size() > kMaxExpandedPatternBytes)
        return std::unexpected(fmt::format(
            "Regex macro expansion exceeds {} bytes (macro '{}' may refer to itself)",
            kMaxExpandedPatternBytes, name));
      changed = true;
      text = std::move(next);
    }
    if (!changed) break;
  }
  return text;
}

}  // namespace regex_analysis::model
