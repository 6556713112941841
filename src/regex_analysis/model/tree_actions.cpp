// A node's action list, the tree's markers and a table's view state.
#include <algorithm>

#include <fmt/format.h>

#include "regex_analysis/model/regex_tree.hpp"

namespace regex_analysis::model {

namespace {

std::string not_found(const std::string& id) { return fmt::format("Node '{}' not found", id); }
std::string action_not_found(const std::string& id) {
  return fmt::format("Action '{}' not found", id);
}
std::string marker_not_found(const std::string& id) {
  return fmt::format("Marker '{}' not found", id);
}

// Exchanges entry i with the one `offset` places away; the entries between them stay put, so
// offset 2 on the first of a, b, c gives c, b, a. A target outside the list changes nothing: with
// three entries, i = 2 and offset 1 give t = 3. The sum is signed and 64 bits wide so that a
// negative offset falls below zero instead of wrapping.
template <class T>
void swap_by_offset(std::vector<T>& list, std::size_t i, std::int32_t offset) {
  const std::int64_t t = static_cast<std::int64_t>(i) + offset;
  if (t >= 0 && t < static_cast<std::int64_t>(list.size()))
    std::swap(list[i], list[static_cast<std::size_t>(t)]);
}

}  // namespace

std::expected<std::string, std::string> RegexTree::add_action(const std::string& nodeId,
                                                              std::uint64_t captureGroup,
                                                              ActionType actionType,
                                                              ActionParams params) {
  RegexNode* n = node(nodeId);
  if (!n) return std::unexpected(not_found(nodeId));
  MappingAction a;
  a.id = next_id("act_");
  a.captureGroup = captureGroup;
  a.actionType = actionType;
  a.params = std::move(params);
  // Stored as a copy, because the id of `a` is still returned below.
  n->mappingActions.push_back(a);
  return a.id;
}

Result RegexTree::set_actions(const std::string& nodeId, std::vector<MappingAction> actions) {
  RegexNode* n = node(nodeId);
  if (!n) return std::unexpected(not_found(nodeId));
  n->mappingActions = std::move(actions);
  // Replacing the list makes earlier results of the node and its subtree out of date.
  mark_stale(nodeId);
  return {};
}

// Searches the action lists of all nodes, since callers know only the action id. Gives the owning
// node and the index in its list, or a null node when the id is unknown. The index holds only
// until that list is changed.
std::pair<RegexNode*, std::size_t> RegexTree::find_action(const std::string& actionId) {
  for (auto& [id, n] : nodes) {
    auto& list = n.mappingActions;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const MappingAction& a) { return a.id == actionId; });
    if (it != list.end()) return {&n, static_cast<std::size_t>(it - list.begin())};
  }
  return {nullptr, 0};
}

Result RegexTree::delete_action(const std::string& actionId) {
  auto [n, i] = find_action(actionId);
  if (!n) return std::unexpected(action_not_found(actionId));
  // Erases by id rather than by the found index, so a duplicate of the id in this node's list goes
  // too.
  std::erase_if(n->mappingActions, [&](const MappingAction& a) { return a.id == actionId; });
  return {};
}

Result RegexTree::move_action(const std::string& actionId, std::int32_t offset) {
  auto [n, i] = find_action(actionId);
  if (!n) return std::unexpected(action_not_found(actionId));
  swap_by_offset(n->mappingActions, i, offset);
  return {};
}

Result RegexTree::update_action(const std::string& actionId, ActionParams params) {
  auto [n, i] = find_action(actionId);
  if (!n) return std::unexpected(action_not_found(actionId));
  // Replaces the parameters only; id, capture group, type and list position stay.
  n->mappingActions[i].params = std::move(params);
  return {};
}

std::expected<MarkerEntry, std::string> RegexTree::add_marker(const std::string& nodeId,
                                                              std::uint64_t lineIndex,
                                                              std::optional<std::string> description) {
  // A marker must name an existing node; delete_node keeps to this by dropping the markers of the
  // nodes it removes.
  if (!node(nodeId)) return std::unexpected(not_found(nodeId));
  MarkerEntry m;
  m.id = next_id("mk_");
  // A missing description is stored as empty text.
  m.description = description.value_or("");
  m.nodeId = nodeId;
  m.lineIndex = lineIndex;
  markers.push_back(m);
  return m;
}

Result RegexTree::move_marker(const std::string& markerId, std::int32_t offset) {
  auto it = std::find_if(markers.begin(), markers.end(),
                         [&](const MarkerEntry& m) { return m.id == markerId; });
  if (it == markers.end()) return std::unexpected(marker_not_found(markerId));
  // The tree has one marker list for all nodes, so the offset counts markers of other nodes as
  // well.
  swap_by_offset(markers, static_cast<std::size_t>(it - markers.begin()), offset);
  return {};
}

Result RegexTree::delete_marker(const std::string& markerId) {
  // erase_if returns the number of entries removed; zero means the id is unknown.
  if (std::erase_if(markers, [&](const MarkerEntry& m) { return m.id == markerId; }) == 0)
    return std::unexpected(marker_not_found(markerId));
  return {};
}

Result RegexTree::update_marker(const std::string& markerId, std::string description) {
  auto it = std::find_if(markers.begin(), markers.end(),
                         [&](const MarkerEntry& m) { return m.id == markerId; });
  if (it == markers.end()) return std::unexpected(marker_not_found(markerId));
  it->description = std::move(description);
  return {};
}

Result RegexTree::set_table_column_widths(const std::string& nodeId, std::vector<double> widths) {
  RegexNode* n = node(nodeId);
  if (!n) return std::unexpected(not_found(nodeId));
  if (!n->tableConfig) return std::unexpected(std::string("Node has no table configuration"));
  auto& vs = n->tableConfig->viewState;
  // The view state is made on demand, and dropped again below if it ends up empty, so a table with
  // default settings has no view state rather than an empty one.
  if (!vs) vs = TableViewState{};
  vs->columnWidths = std::move(widths);
  if (vs->is_empty()) vs.reset();
  return {};
}

Result RegexTree::update_table_view_state(const std::string& nodeId, TableViewState state) {
  RegexNode* n = node(nodeId);
  if (!n) return std::unexpected(not_found(nodeId));
  if (n->resultView != NodeResultView::table)
    return std::unexpected(std::string("Node is not in table result view"));
  if (!n->tableConfig) return std::unexpected(std::string("Node has no table configuration"));
  auto& vs = n->tableConfig->viewState;
  // Taken before the state is replaced, so that an update without widths does not lose the stored
  // ones.
  std::vector<double> widths = vs ? vs->columnWidths : std::vector<double>{};
  // Resets only when neither the new state nor the old one has anything to keep. With stored
  // widths 80 and 120, an empty new state clears sort and filters but leaves a state holding those
  // two widths. Widths are removed by passing an empty list to set_table_column_widths.
  if (state.is_empty() && widths.empty()) {
    vs.reset();
    return {};
  }
  if (state.columnWidths.empty()) state.columnWidths = std::move(widths);
  vs = std::move(state);
  return {};
}

}  // namespace regex_analysis::model
