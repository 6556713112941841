/*
 * Turns the tool calls of a streamed turn into entries for its change summary. `classify_change`
 * decides from the tool's name, arguments and result which node was touched and how, `node_path`
 * follows parent links to label the node's place, and `change_entry` joins both into JSON.
 * `node_path` expects the registry to be locked already, while `session_file_name` and
 * `node_path_now` take that lock themselves and must be called without it.
 */
#include "mcp/ollama/change_summary.hpp"

#include <algorithm>

#include "mcp/state.hpp"
#include "mcp/tools/tool_frame.hpp"

namespace mcp::ollama {

namespace {

using Json = nlohmann::json;

std::optional<std::string> string_member(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool named(const std::string& tool, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return tool == n; });
}

// The first `n` characters of a text followed by "…" when it is longer.
std::string shortened(const std::string& text, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skips UTF-8 continuation bytes, so characters are counted rather than bytes and the cut
    // falls before a whole character. With n = 3, "abcd" becomes "abc…" and "abc" is returned
    // unchanged.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == n) return text.substr(0, i) + "\u2026";
    ++chars;
  }
  return text;
}

}  // namespace

// Gives nothing for a tool outside the lists below or when no node id can be found, so such calls
// leave no trace in the summary.
std::optional<ChangeRecord> classify_change(const std::string& tool, const Json& arguments,
                                            const std::string& result_text) {
  const auto arg_id = string_member(arguments, "node_id");
  if (named(tool, {"add_search", "add_chart", "add_graph"})) {
    // The id of an added node is taken from the result; the argument serves only when the result
    // is not JSON or has no `node_id`.
    auto id = string_member(Json::parse(result_text, nullptr, false), "node_id");
    if (!id) id = arg_id;
    if (!id) return std::nullopt;
    return ChangeRecord{ChangeKind::Added, *id, {}};
  }
  if (!arg_id) return std::nullopt;
  if (tool == "run_search") return ChangeRecord{ChangeKind::Ran, *arg_id, {}};
  if (tool == "delete_node") return ChangeRecord{ChangeKind::Deleted, *arg_id, {}};
  std::string what;
  if (tool == "enable_node") {
    // Only a literal false counts as disabling; a missing or other value is described as
    // "enabled".
    const bool off = arguments.is_object() && arguments.contains("enabled") && arguments["enabled"] == Json(false);
    what = off ? "disabled" : "enabled";
  } else if (tool == "set_summary") what = "label changed";
  else if (tool == "update_node") what = "pattern/replacement updated";
  else if (tool == "set_replacement") what = "replacement set";
  else if (named(tool, {"set_node_range", "set_node_window"})) what = "constraint updated";
  else if (named(tool, {"add_transformation", "edit_transformation", "move_transformation", "remove_transformation"}))
    what = "transformation changed";
  else return std::nullopt;
  return ChangeRecord{ChangeKind::Edited, *arg_id, what};
}

std::vector<std::string> node_path(const regex_analysis::session::RegexAnalysisSessions& sessions,
                                   const std::string& session_id, const std::string& node_id,
                                   const std::string& root_label) {
  const auto* session = sessions.get_session(session_id);
  if (!session) return {root_label, node_id};
  const auto& tree = session->tree;
  std::vector<std::string> labels;
  std::string current = node_id;
  // The bound also ends the walk if parent links form a cycle. A node 25 levels down gets its
  // nearest 20 labels, without the root's.
  for (int step = 0; step < 20; ++step) {
    const auto* node = tree.nodes.find(current);
    // An unknown node gives an empty path; a missing ancestor just ends the path at the last one
    // found.
    if (!node) break;
    // The root shows the file name, other nodes their summary, else up to 28 characters of their
    // pattern, else their id.
    if (current == "root" || current == tree.rootId) labels.push_back(root_label);
    else if (!node->summary.empty()) labels.push_back(node->summary);
    else if (!node->searchPattern.empty()) labels.push_back(shortened(node->searchPattern, 28));
    else labels.push_back(node->id);
    if (!node->parentId) break;
    current = *node->parentId;
  }
  std::reverse(labels.begin(), labels.end());
  return labels;
}

Json change_entry(const ChangeRecord& record, std::vector<std::string> path) {
  const char* action = "";
  const char* icon = "";
  switch (record.kind) {
    case ChangeKind::Added: action = "added", icon = "\u2795"; break;
    // The null action makes the entry use the record's description, such as "label changed",
    // instead of a fixed word.
    case ChangeKind::Edited: action = nullptr, icon = "\u270F\uFE0F"; break;
    case ChangeKind::Deleted: action = "deleted", icon = "\U0001F5D1\uFE0F"; break;
    case ChangeKind::Ran: action = "ran", icon = "\u25B6"; break;
  }
  return {{"action", action ? std::string(action) : record.description},
          {"icon", icon},
          {"node_id", record.node_id},
          {"path", std::move(path)}};
}

std::string session_file_name(const McpState& state, const std::string& session_id) {
  auto* sessions = tools::sessions_of(state);
  if (!sessions) return {};
  std::string file_id;
  {
    // The session is only read under the lock, so the file id is copied out and the lock released
    // before the path lookup.
    auto lock = sessions->lock();
    if (!lock) return {};
    const auto* session = (*lock)->get_session(session_id);
    if (!session) return {};
    file_id = session->fileId;
  }
  const std::string path = tools::open_file_path(state, file_id);
  return path.empty() ? std::string() : tools::display_file_name(path);
}

std::vector<std::string> node_path_now(const McpState& state, const std::string& session_id,
                                       const std::string& node_id, const std::string& root_label) {
  auto* sessions = tools::sessions_of(state);
  if (!sessions) return {root_label, node_id};
  auto lock = sessions->lock();
  if (!lock) return {root_label, node_id};
  // The labels are copies, so nothing returned refers to the registry once the lock is released.
  return node_path(**lock, session_id, node_id, root_label);
}

}  // namespace mcp::ollama
