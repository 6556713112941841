// Agent tools over a search node's ordered transformation actions: add one
// (its capture reference resolved against the node's pattern), list them,
// edit one in place (only the settings given change), move one a place up
// or down, and remove one. None runs the node.
#include <algorithm>

#include "file_model/file_id.hpp"
#include "mcp/tool_content.hpp"
#include "mcp/tools/action_mapping.hpp"
#include "mcp/tools/tool_frame.hpp"
#include "mcp/tools/tool_slots.hpp"

namespace mcp::tools {

namespace {

namespace model = regex_analysis::model;

// Applies the same rule as `kind_title`: only a first letter from a to z is raised, so an empty
// name or another first character stays as it is.
std::string type_title(model::ActionType type) {
  std::string name(model::action_type_name(type));
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

// Both ids are needed because an action is searched for only in the list of the node named with
// it.
struct ActionIds {
  std::string node_id;
  std::string action_id;
};

// Stops at the first id that is absent, so a call with neither is told only "Missing node_id".
std::expected<ActionIds, std::string> read_action_ids(const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  auto action_id = required_text(arguments, "action_id");
  if (!action_id) return std::unexpected(action_id.error());
  return ActionIds{std::move(*node_id), std::move(*action_id)};
}

// Runs `body(node, index)` under the lock for the first action with the id.
template <class F>
auto with_action(const McpState& state, const std::string& session_id, const ActionIds& ids, F&& body)
    -> decltype(body(std::declval<model::RegexNode&>(), std::size_t{})) {
  // Going through `with_node` keeps the search and `body` under one hold of the session lock, so
  // the index stays right for as long as `body` runs. It must not be kept afterwards, as another
  // call may reorder the list. `body` has to return a std::expected with a string error, because
  // the refusals here are returned through the same type.
  return with_node(state, session_id, ids.node_id,
                   [&](model::RegexTree&, model::RegexNode& node)
                       -> decltype(body(std::declval<model::RegexNode&>(), std::size_t{})) {
                     auto& list = node.mappingActions;
                     auto it = std::find_if(list.begin(), list.end(),
                                            [&](const model::MappingAction& a) { return a.id == ids.action_id; });
                     // Refusing here means `body` always gets an index below the list's size and
                     // needs no check for an empty list.
                     if (it == list.end())
                       return std::unexpected(
                           fmt::format("Action '{}' not found on node '{}'", ids.action_id, ids.node_id));
                     return body(node, static_cast<std::size_t>(it - list.begin()));
                   });
}

// An absent setting becomes null instead of a missing key, so the listed params have the same keys
// for every action.
Json optional_json(const auto& field) { return field ? Json(*field) : Json(nullptr); }

// The fields an edit may change: each given one replaces the action's value.
void merge_edit(model::ActionParams& into, const model::ActionParams& given) {
  // An empty field in `given` means "not given" and leaves the old value. An edit can therefore
  // replace a setting but cannot set it back to absent through this merge.
  auto take = [](auto& field, const auto& value) {
    if (value) field = value;
  };
  take(into.start, given.start);
  take(into.length, given.length);
  take(into.everyNth, given.everyNth);
  take(into.amount, given.amount);
  take(into.bitWidth, given.bitWidth);
  take(into.color, given.color);
  take(into.text, given.text);
  take(into.varName, given.varName);
  take(into.format, given.format);
  take(into.find, given.find);
  take(into.replaceWith, given.replaceWith);
  take(into.inputBase, given.inputBase);
  take(into.outputBase, given.outputBase);
  take(into.direction, given.direction);
}

}  // namespace

// Visits the node twice, each time under its own lock: first to resolve the captures against the
// pattern, then to check the kind and append. The second visit looks the node up again, so a node
// deleted in between is answered as not found. The arguments and the action type are checked
// before either visit, so those refusals don't touch the session.
ToolResult add_transformation(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  auto action_type = required_text(arguments, "action_type");
  if (!action_type) return std::unexpected(action_type.error());
  auto capture = required_text(arguments, "capture_ref");
  if (!capture) return std::unexpected(capture.error());
  const Json* given = argument(arguments, "params");
  const Json params = given ? *given : Json(nullptr);
  auto type = search::parse_action_type(*action_type);
  if (!type) return std::unexpected(type.error());
  // Shared by both visits below: the first may add the resolved left-hand capture, the second
  // moves the record into the new action. It must not be read after that.
  model::ActionParams record = search::build_action_params(*action_type, params);

  auto resolved = with_node(
      *state, session_id, *node_id,
      [&](model::RegexTree&, model::RegexNode& node) -> std::expected<std::pair<std::string, std::uint64_t>, std::string> {
        // The left-hand capture is optional, and an absent, empty or non-string value leaves
        // whatever `build_action_params` set. Only the resolved text is kept for it, whereas the
        // main capture keeps its group number too.
        if (params.is_object())
          if (auto it = params.find("lhsCaptureRef"); it != params.end() && it->is_string() &&
                                                      !it->get_ref<const std::string&>().empty())
            record.lhsCaptureRef = search::resolve_capture_ref(node.searchPattern, it->get<std::string>()).first;
        return search::resolve_capture_ref(node.searchPattern, *capture);
      });
  if (!resolved) return std::unexpected(resolved.error());
  const std::string action_id = file_model::file_id::new_uuid_v4();

  auto added = with_node(*state, session_id, *node_id,
                         [&](model::RegexTree&, model::RegexNode& node) -> std::expected<void, std::string> {
                           // Checked before anything is appended, so a node of another kind keeps
                           // its list unchanged. Such a node does pass the first visit, which
                           // looks only at its pattern.
                           if (node.nodeKind != model::NodeKind::search)
                             return std::unexpected(fmt::format(
                                 "Node '{}' has kind '{}' \u2014 transformations only apply to Search nodes. Call "
                                 "get_tree to verify the correct node_id.",
                                 *node_id, kind_title(node.nodeKind)));
                           model::MappingAction action;
                           action.id = action_id;
                           // The resolved pair holds the reference text first and the group number
                           // second; both are stored, and the list prefers the text.
                           action.captureGroup = resolved->second;
                           action.captureRef = resolved->first;
                           action.actionType = *type;
                           action.params = std::move(record);
                           // New actions go last, so on a node with two actions this one gets
                           // index 2 and works on their output.
                           node.mappingActions.push_back(std::move(action));
                           return {};
                         });
  if (!added) return std::unexpected(added.error());
  // Sent only after success and after `with_node` has returned, when the session lock is already
  // released. The other editing tools here keep the same order.
  state->emit_tree_changed(session_id);
  return protocol::text_content(fmt::format(
      "Transformation '{}' added to node '{}' targeting capture group {} (resolved from '{}'), action id={}. "
      "IMPORTANT: You must call run_search on node '{}' for the transformation to be applied to the results.",
      *action_type, *node_id, resolved->first, *capture, action_id, *node_id));
}

ToolResult list_transformations(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  // The whole answer is built inside the body, while the lock keeps the actions from changing, and
  // it holds copies of their values.
  return with_node(*state, session_id, *node_id, [&](model::RegexTree&, model::RegexNode& node) -> ToolResult {
    Json actions = Json::array();
    for (std::size_t i = 0; i < node.mappingActions.size(); ++i) {
      const auto& a = node.mappingActions[i];
      Json params = Json::object();
      params["amount"] = optional_json(a.params.amount);
      params["bit_width"] = optional_json(a.params.bitWidth);
      params["color"] = optional_json(a.params.color);
      // "expression" and "text" both show the one stored `text` setting, so they are equal in each
      // entry whatever the action's type.
      params["expression"] = optional_json(a.params.text);
      params["find"] = optional_json(a.params.find);
      params["format"] = optional_json(a.params.format);
      params["replace"] = optional_json(a.params.replaceWith);
      params["text"] = optional_json(a.params.text);
      Json entry = Json::object();
      entry["action_id"] = a.id;
      entry["action_type"] = std::string(model::action_type_name(a.actionType));
      // Falls back to the group number when no reference text is stored: group 2 is then listed as
      // "2". The value is a string in both cases.
      entry["capture_ref"] = a.captureRef ? *a.captureRef : std::to_string(a.captureGroup);
      // The index is only the current position and shifts when actions are moved or removed; the
      // action_id stays the same and is what the other tools take.
      entry["index"] = i;
      entry["params"] = std::move(params);
      actions.push_back(std::move(entry));
    }
    Json answer = Json::object();
    answer["action_count"] = node.mappingActions.size();
    answer["actions"] = std::move(actions);
    answer["node_id"] = *node_id;
    answer["note"] = "Actions execute in index order (0 first). Output of each action feeds the next.";
    answer["session_id"] = session_id;
    return protocol::json_content(answer);
  });
}

ToolResult edit_transformation(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto ids = read_action_ids(arguments);
  if (!ids) return std::unexpected(ids.error());
  // Both are optional, and a value that is not a string counts as absent: a capture_ref sent as
  // the number 2 is ignored, not refused, and the old capture stays.
  const auto action_type = text_argument(arguments, "action_type");
  const auto capture = text_argument(arguments, "capture_ref");
  const Json* given = argument(arguments, "params");
  const Json params = given ? *given : Json(nullptr);
  auto done = with_action(*state, session_id, *ids,
                          [&](model::RegexNode& node, std::size_t index) -> std::expected<void, std::string> {
                            // All changes go to a copy that is written back at the end, so an
                            // unknown action type leaves the stored action as it was.
                            model::MappingAction edited = node.mappingActions[index];
                            if (action_type) {
                              auto type = search::parse_action_type(*action_type);
                              if (!type) return std::unexpected(type.error());
                              edited.actionType = *type;
                            }
                            if (capture) {
                              // Resolved against the node's present pattern. Text and group number
                              // are replaced together so that they keep naming the same capture.
                              auto [text, group] = search::resolve_capture_ref(node.searchPattern, *capture);
                              edited.captureRef = std::move(text);
                              edited.captureGroup = group;
                            }
                            // Only the keys the agent gave change; the others keep their values.
                            const auto given_fields = search::build_action_params(
                                model::action_type_name(edited.actionType), params, &edited.params);
                            // The params were read by the type set above, so the type has to be
                            // changed first. If only `amount` is given as 4, `amount` becomes 4
                            // while `find`, `color` and the rest stay, even after a change of
                            // type.
                            merge_edit(edited.params, given_fields);
                            node.mappingActions[index] = std::move(edited);
                            return {};
                          });
  if (!done) return std::unexpected(done.error());
  state->emit_tree_changed(session_id);
  return protocol::text_content(
      fmt::format("Action '{}' on node '{}' updated. Re-run the node to apply.", ids->action_id, ids->node_id));
}

// Swaps the action with its neighbour, one place per call, and answers the index it ends up at.
// Moving c up in [a, b, c] gives [a, c, b] and index 1. A refused move changes nothing and sends
// no tree change.
ToolResult move_transformation(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto ids = read_action_ids(arguments);
  if (!ids) return std::unexpected(ids.error());
  auto direction = required_text(arguments, "direction", "Missing direction (\"up\" or \"down\")");
  if (!direction) return std::unexpected(direction.error());
  auto moved = with_action(*state, session_id, *ids,
                           [&](model::RegexNode& node, std::size_t i) -> std::expected<std::size_t, std::string> {
                             auto& list = node.mappingActions;
                             if (*direction == "down") {
                               // With three actions, index 1 may still go down to 2, but index 2
                               // is refused because there is no neighbour to swap with.
                               if (i + 1 >= list.size())
                                 return std::unexpected(
                                     fmt::format("Action '{}' is already at the bottom.", ids->action_id));
                               std::swap(list[i], list[i + 1]);
                               return i + 1;
                             }
                             if (*direction == "up") {
                               // Must come before the swap: the index is unsigned, so 0 - 1 would
                               // wrap to a huge value instead of becoming negative.
                               if (i == 0)
                                 return std::unexpected(
                                     fmt::format("Action '{}' is already at the top.", ids->action_id));
                               std::swap(list[i], list[i - 1]);
                               return i - 1;
                             }
                             // The words are compared exactly, so "Up" ends here as well. The
                             // direction is judged only after the action was found, so a wrong id
                             // is reported first.
                             return std::unexpected(
                                 fmt::format("Invalid direction '{}'. Use \"up\" or \"down\".", *direction));
                           });
  if (!moved) return std::unexpected(moved.error());
  state->emit_tree_changed(session_id);
  return protocol::text_content(fmt::format("Action '{}' moved {} to index {}. Re-run the node to apply.",
                                            ids->action_id, *direction, *moved));
}

ToolResult remove_transformation(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto ids = read_action_ids(arguments);
  if (!ids) return std::unexpected(ids.error());
  auto removed = with_action(*state, session_id, *ids,
                             [&](model::RegexNode& node, std::size_t i) -> std::expected<model::ActionType, std::string> {
                               // Copied before the erase, which destroys the action; the answer
                               // needs the type afterwards.
                               const auto type = node.mappingActions[i].actionType;
                               // Later actions close the gap: removing index 1 of four turns
                               // indexes 2 and 3 into 1 and 2.
                               node.mappingActions.erase(node.mappingActions.begin() + static_cast<std::ptrdiff_t>(i));
                               return type;
                             });
  if (!removed) return std::unexpected(removed.error());
  state->emit_tree_changed(session_id);
  return protocol::text_content(fmt::format("Action '{}' ({}) removed from node '{}'. Re-run to apply.",
                                            ids->action_id, type_title(*removed), ids->node_id));
}

}  // namespace mcp::tools
