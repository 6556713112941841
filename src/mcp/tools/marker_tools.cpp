// Agent tools over a session's markers (bookmarks on result rows): add one
// on a node's row, list them, change a description, delete one. Changes
// reach the interface as "session://markers-changed".
#include "mcp/tool_content.hpp"
#include "mcp/tools/tool_frame.hpp"
#include "mcp/tools/tool_slots.hpp"

namespace mcp::tools {

namespace {

namespace model = regex_analysis::model;

// The marker's id goes out here under "id", while add_marker answers the same value as
// "marker_id", and update_marker and delete_marker expect it under that second name. Renaming the
// key on one side would break the step from listing to changing.
Json marker_json(const model::MarkerEntry& m) {
  Json out = Json::object();
  out["description"] = m.description;
  out["id"] = m.id;
  out["line_index"] = m.lineIndex;
  out["node_id"] = m.nodeId;
  return out;
}

}  // namespace

ToolResult add_marker(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  const auto line_index = count_argument(arguments, "line_index");
  if (!line_index) return std::unexpected(std::string("Missing line_index"));
  // A missing description becomes empty text and is no error, whereas update_marker refuses a call
  // without one.
  const std::string description = text_argument(arguments, "description").value_or("");
  // The tree hands back the stored entry, and the answer takes the new id and the description from
  // it, not from the request.
  auto marker = with_tree(*state, session_id, [&](model::RegexTree& tree) {
    return tree.add_marker(*node_id, *line_index, description);
  });
  if (!marker) return std::unexpected(marker.error());
  // Sent after with_tree has returned, and only on success, so a refused add announces no change.
  state->emit_markers_changed(session_id);
  Json answer = Json::object();
  answer["description"] = marker->description;
  answer["line_index"] = *line_index;
  answer["marker_id"] = marker->id;
  // fmt turns each doubled brace into one, so four in the source print as two: with id 7 the text
  // ends in {{report:marker 7}}.
  answer["message"] = fmt::format(
      "Marker '{}' added to node '{}' at result line {}. Visible in the Marker Table panel. Reference in report "
      "templates as {{{{report:marker {}}}}}.",
      marker->description, *node_id, *line_index, marker->id);
  answer["node_id"] = *node_id;
  return protocol::json_content(answer);
}

ToolResult list_markers(const StatePtr& state, const std::string& session_id, const Json&) {
  // The callback returns a copy of the vector, so the JSON is built from that copy once with_tree
  // is done with the tree.
  auto markers = with_tree(*state, session_id, [](model::RegexTree& tree) -> std::expected<std::vector<model::MarkerEntry>, std::string> {
    return tree.markers;
  });
  if (!markers) return std::unexpected(markers.error());
  // Created as an array from the start, so a tree without markers answers count 0 and [], not
  // null.
  Json list = Json::array();
  for (const auto& m : *markers) list.push_back(marker_json(m));
  Json answer = Json::object();
  answer["count"] = markers->size();
  answer["markers"] = std::move(list);
  return protocol::json_content(answer);
}

ToolResult update_marker(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto marker_id = required_text(arguments, "marker_id");
  if (!marker_id) return std::unexpected(marker_id.error());
  auto description = required_text(arguments, "description");
  if (!description) return std::unexpected(description.error());
  // The tree reports an id it cannot update as an error; that text is passed on as it is and no
  // event is sent.
  auto done = with_tree(*state, session_id,
                        [&](model::RegexTree& tree) { return tree.update_marker(*marker_id, *description); });
  if (!done) return std::unexpected(done.error());
  state->emit_markers_changed(session_id);
  Json answer = Json::object();
  answer["description"] = *description;
  answer["marker_id"] = *marker_id;
  answer["message"] = "Marker updated.";
  return protocol::json_content(answer);
}

ToolResult delete_marker(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto marker_id = required_text(arguments, "marker_id");
  if (!marker_id) return std::unexpected(marker_id.error());
  auto done = with_tree(*state, session_id, [&](model::RegexTree& tree) { return tree.delete_marker(*marker_id); });
  if (!done) return std::unexpected(done.error());
  state->emit_markers_changed(session_id);
  Json answer = Json::object();
  answer["message"] = fmt::format("Marker '{}' deleted.", *marker_id);
  return protocol::json_content(answer);
}

}  // namespace mcp::tools
