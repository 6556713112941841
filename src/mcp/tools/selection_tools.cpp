// Agent tools that tell what the user points at in the interface: the node
// selected in the node tree (`get_selected_node`) and the capture focused
// in the transformation panel (`get_selected_capture`), read from the agent
// context that the interface's selection fills.
#include "mcp/tool_content.hpp"
#include "mcp/tools/tool_frame.hpp"
#include "mcp/tools/tool_slots.hpp"
#include "regex_analysis/formats/enum_names.hpp"

namespace mcp::tools {

namespace {
namespace model = regex_analysis::model;
}  // namespace

// The session id and the arguments are left unnamed because the selection itself says which
// session and node are meant. The work has two steps: copy both ids out of the agent context, then
// look the node up in that session's tree.
ToolResult get_selected_node(const StatePtr& state, const std::string&, const Json&) {
  std::string session_id;
  std::string node_id;
  {
    // The inner block ends the context lock before with_tree starts, so the two are not held
    // together. The ids are copied into the outer strings because the context may no longer be
    // read once the lock is gone.
    auto context = state->context->lock_for_command();
    if (!context) return std::unexpected(context.error());
    // Both ids must be set. There is no fall back to the active session here, unlike in
    // get_selected_capture.
    if (!(*context)->selected_session_id || !(*context)->selected_node_id)
      return std::unexpected(std::string(
          "No node is currently selected in the Sablemoor UI. Ask the user to click a node in the Regex Hierarchy "
          "panel first, or use get_tree to list available nodes and call set_context to set the session, then "
          "reference a node by its ID."));
    session_id = *(*context)->selected_session_id;
    node_id = *(*context)->selected_node_id;
  }
  return with_tree(*state, session_id, [&](model::RegexTree& tree) -> ToolResult {
    const auto* node = tree.node(node_id);
    // The selection is only a pair of remembered ids, and the context lock has been released by
    // now, so the node may be missing from the tree.
    if (!node) return std::unexpected(fmt::format("Node '{}' not found in session '{}'", node_id, session_id));
    // Starting from an explicit object makes a node without captures answer {} rather than null.
    Json capture_max = Json::object();
    for (const auto& [name, value] : node->captureMaxText) capture_max[name] = value;
    Json answer = Json::object();
    answer["capture_max"] = std::move(capture_max);
    answer["capture_tip"] =
        "Named captures from capture_max can be used as capture_ref in add_transformation (prefix with $ or use "
        "numeric index).";
    answer["children"] = node->children;
    answer["node_id"] = node_id;
    answer["node_kind"] = std::string(regex_analysis::formats::name(node->nodeKind));
    // A node without a parent answers null, so the key is present either way.
    answer["parent_id"] = node->parentId ? Json(*node->parentId) : Json(nullptr);
    answer["pattern"] = node->searchPattern;
    answer["result_count"] = node->rows().size();
    answer["session_id"] = session_id;
    answer["summary"] = node->summary;
    answer["tip"] = "Use this node_id with add_search (as parent_id), add_transformation, set_replacement, or add_chart.";
    return protocol::json_content(answer);
  });
}

// Copies the focused capture and its node under the context lock, then looks for an example value
// in the tree. The capture, a session and a node are all needed; the example is optional.
ToolResult get_selected_capture(const StatePtr& state, const std::string&, const Json&) {
  std::string capture_ref;
  std::string session_id;
  std::string node_id;
  {
    auto context = state->context->lock_for_command();
    if (!context) return std::unexpected(context.error());
    // This reference is valid only while the lock lives, hence the copies at the end of the block.
    const McpContext& c = **context;
    if (!c.selected_capture_ref)
      return std::unexpected(std::string(
          "No capture group is currently focused in the Transformation Actions panel. Ask the user to click a capture "
          "group row (e.g. '$3 (addr)') in the Transformation Actions panel first."));
    // The session of the selection wins, and the active session stands in when the selection has
    // none.
    const auto& session = c.selected_session_id ? c.selected_session_id : c.active_session;
    if (!session) return std::unexpected(std::string("No active session. Call set_context first."));
    if (!c.selected_node_id)
      return std::unexpected(std::string("No node selected. Click a node in the Regex Hierarchy panel first."));
    capture_ref = *c.selected_capture_ref;
    session_id = *session;
    node_id = *c.selected_node_id;
  }
  std::string name = capture_ref;
  // Drops the leading dollar signs, since captureMaxText is searched by the bare name: "$3"
  // becomes "3" and "$addr" becomes "addr". A reference made up only of dollar signs becomes
  // empty.
  name.erase(0, name.find_first_not_of('$') == std::string::npos ? name.size() : name.find_first_not_of('$'));
  // Stays empty when the session, the node or the capture is not found. The result of with_tree is
  // dropped on purpose, so the tool still answers with the capture reference and a null
  // example_value.
  std::optional<std::string> example;
  (void)with_tree(*state, session_id, [&](model::RegexTree& tree) -> std::expected<void, std::string> {
    if (const auto* node = tree.node(node_id))
      if (auto it = node->captureMaxText.find(name); it != node->captureMaxText.end()) example = it->second;
    return {};
  });
  Json answer = Json::object();
  answer["capture_ref"] = capture_ref;
  answer["example_value"] = example ? Json(*example) : Json(nullptr);
  answer["node_id"] = node_id;
  answer["session_id"] = session_id;
  // For "$3" the text names "$3" as the reference, "3" as the capture to duplicate and "3.1" as
  // the duplicate to transform.
  answer["tip"] = fmt::format(
      "Use capture_ref \"{}\" in add_transformation to act on this capture. For duplicate: add duplicate on \"{}\", "
      "then transforms on \"{}.1\".",
      capture_ref, name, name);
  return protocol::json_content(answer);
}

}  // namespace mcp::tools
