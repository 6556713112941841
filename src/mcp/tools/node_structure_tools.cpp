// Agent tools that change the shape of a session's tree, relabel a node or
// point the interface at one: `clone_node`, `delete_node`, `enable_node`,
// `set_summary` and `focus_node`. A clone holds no rows of its own until it
// runs; a delete takes the markers of the deleted nodes and their spill files with it, as
// the interface's delete does.
#include "mcp/tool_content.hpp"
#include "mcp/tools/tool_frame.hpp"
#include "mcp/tools/tool_slots.hpp"
#include "regex_analysis/commands/spill_file_ledger.hpp"
#include "regex_analysis/model/tree_walk.hpp"

namespace mcp::tools {

namespace {
namespace model = regex_analysis::model;
}  // namespace

// Both ids are checked for presence before the tree is reached; whether they name usable nodes is
// left to the tree, whose error text is passed on unchanged.
ToolResult clone_node(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  auto target = required_text(arguments, "target_parent_id");
  if (!target) return std::unexpected(target.error());
  // Stays optional all the way into the copy, so an omitted label is told apart from one given as
  // empty text.
  auto summary = text_argument(arguments, "new_summary");
  // On success this holds the id of the clone's root, which the answer gives twice: as the new
  // node and as the one to run.
  auto copy = with_tree(*state, session_id, [&](model::RegexTree& tree) {
    return tree.copy_subtree_with_summary(*node_id, *target, summary);
  });
  if (!copy) return std::unexpected(copy.error());
  state->emit_tree_changed(session_id);
  return protocol::text_content(fmt::format(
      "Node '{}' cloned under '{}'. New root node_id: '{}'. The clone is in Idle state \u2014 call run_search on "
      "'{}' to populate results. When you are done experimenting with the scratch copy, use delete_node to remove "
      "it.",
      *node_id, *target, *copy, *copy));
}

// Counts the subtree, deletes it and then reports the count, all but the last inside one with_node
// callback, so count and deletion see the same tree.
ToolResult delete_node(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  // Compared by name before any lookup, so the root is refused with this message whatever state
  // the session is in.
  if (*node_id == "root") return std::unexpected(std::string("Cannot delete the root node."));
  auto removed = with_node(*state, session_id, *node_id,
                           [&](model::RegexTree& tree, model::RegexNode&) -> std::expected<std::size_t, std::string> {
                             // Child ids that name no node are counted too: they leave with the subtree.
                             const auto doomed = model::subtree_preorder(tree.nodes, *node_id);
                             // Has to be counted before delete_subtree runs, because the loop
                             // below still looks up each doomed node to read its children.
                             std::size_t count = doomed.size();
                             for (const auto& id : doomed)
                               for (const auto& child : tree.node(id)->children) count += tree.node(child) == nullptr;
                             // The ledger and the render stops come from the shared registries,
                             // not from the tree, which is why this callback needs state as well.
                             const auto done = regex_analysis::commands::delete_subtree(
                                 tree, session_id, *node_id, regex_analysis::commands::spill_ledger_of(*state->registries),
                                 regex_analysis::commands::render_stops_of(*state->registries));
                             if (!done) return std::unexpected(done.error());
                             return count;
                           });
  if (!removed) return std::unexpected(removed.error());
  state->emit_tree_changed(session_id);
  // The count includes the node itself, hence the minus one. A node with one real child and one
  // child id that names no node gives 2 + 1 = 3, reported as 2 descendants.
  return protocol::text_content(
      fmt::format("Deleted node '{}' and {} descendant node(s).", *node_id, *removed - 1));
}

ToolResult enable_node(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  const Json* enabled = argument(arguments, "enabled");
  // A missing value, null, 1 or the text "true" is refused here, so no node is switched on or off
  // by a guessed conversion.
  if (!enabled || !enabled->is_boolean())
    return std::unexpected(std::string("Missing 'enabled' boolean (true to enable, false to disable)"));
  const bool on = enabled->get<bool>();
  auto done = with_node(*state, session_id, *node_id,
                        [&](model::RegexTree&, model::RegexNode& node) -> std::expected<void, std::string> {
                          // Just this node's flag changes; its children keep their own.
                          node.enabled = on;
                          return {};
                        });
  if (!done) return std::unexpected(done.error());
  state->emit_tree_changed(session_id);
  return protocol::text_content(fmt::format(
      "Node '{}' {}. Disabled nodes are skipped on the next run of the PARENT \u2014 call run_search on the parent "
      "(or run_all_nodes) to take effect. Running the disabled node itself is a no-op.",
      *node_id, on ? "enabled" : "disabled"));
}

ToolResult set_summary(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  auto summary = required_text(arguments, "summary");
  if (!summary) return std::unexpected(summary.error());
  auto done = with_node(*state, session_id, *node_id,
                        [&](model::RegexTree&, model::RegexNode& node) -> std::expected<void, std::string> {
                          // The text is moved into the node, so *summary must not be read after
                          // this point; the answer names the node alone.
                          node.summary = std::move(*summary);
                          return {};
                        });
  if (!done) return std::unexpected(done.error());
  state->emit_tree_changed(session_id);
  return protocol::text_content(fmt::format("Summary updated for node '{}'.", *node_id));
}

ToolResult focus_node(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  const auto line_index = count_argument(arguments, "line_index");
  // The empty callback makes this a pure existence check: an unknown node comes back as an error
  // and no focus event is sent for it.
  auto found = with_node(*state, session_id, *node_id,
                         [](model::RegexTree&, model::RegexNode&) -> std::expected<void, std::string> { return {}; });
  if (!found) return std::unexpected(found.error());
  state->emit_focus_node(session_id, *node_id, line_index);
  const std::string scroll = line_index ? fmt::format(", scrolling to result line {}", *line_index + 1) : "";
  return protocol::text_content(fmt::format("Focused Sablemoor UI on node '{}'{}.", *node_id, scroll));
}

}  // namespace mcp::tools
