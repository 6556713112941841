// Agent tools that read the open sessions and a session's tree:
// `list_sessions` (with the analysed file and the active session),
// `get_tree` (compact or full node list) and `get_node_stats` (one node's
// settings and counts). They change nothing and send no event.
#include "mcp/tool_content.hpp"
#include "mcp/tools/tool_frame.hpp"
#include "mcp/tools/tool_slots.hpp"
#include "regex_analysis/formats/enum_names.hpp"
#include "regex_analysis/tables/node_results.hpp"

namespace mcp::tools {

namespace {

namespace model = regex_analysis::model;
using regex_analysis::formats::name;

// Counts UTF-8 code points, not bytes: 80 characters can take up to 320 bytes, plus three for the
// ellipsis.
constexpr std::size_t kCompactPatternChars = 80;

// The first 80 characters and "…" for a longer pattern; never cuts a character.
std::string compact_pattern(const std::string& pattern) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Continuation bytes have the form 10xxxxxx, so only the first byte of a character is counted.
    // "é" is C3 A9: C3 masks to C0 and counts, A9 masks to 80 and is skipped.
    if ((static_cast<unsigned char>(pattern[i]) & 0xC0) == 0x80) continue;  // continuation byte
    // The test comes before the count, so it fires on the first byte of the 81st character. A
    // pattern of exactly 80 characters therefore comes back whole and without an ellipsis, and the
    // cut at i falls between two characters.
    if (chars == kCompactPatternChars) return pattern.substr(0, i) + "\u2026";
    ++chars;
  }
  return pattern;
}

}  // namespace

// Takes two snapshots, the session list and then the active session, each under its own lock, and
// builds the answer from the copies. A session may open or close between the two, in which case no
// entry may be marked active.
ToolResult list_sessions(const StatePtr& state, const std::string&, const Json&) {
  std::vector<std::pair<std::string, std::string>> sessions;
  // Without a registry the list stays empty and the tool answers an empty array, not an error.
  if (auto* registry = sessions_of(*state)) {
    auto lock = registry->lock_for_command();
    if (!lock) return std::unexpected(lock.error());
    sessions = (*lock)->list_sessions();
  }
  std::optional<std::string> active;
  {
    auto context = state->context->lock_for_command();
    if (!context) return std::unexpected(context.error());
    active = (*context)->active_session;
  }
  Json list = Json::array();
  for (const auto& [session_id, file_id] : sessions) {
    // The path is looked up after both locks above are released, so neither is held during
    // open_file_path.
    const std::string path = open_file_path(*state, file_id);
    Json entry = Json::object();
    // The optional is tested before it is read; with no active session every entry says false.
    entry["active"] = active && *active == session_id;
    entry["file_id"] = file_id;
    entry["file_path"] = path;
    entry["filename"] = display_file_name(path);
    entry["session_id"] = session_id;
    list.push_back(std::move(entry));
  }
  Json answer = Json::object();
  answer["sessions"] = std::move(list);
  return protocol::json_content(answer);
}

// Copies what it needs out of the session first and builds the JSON afterwards, so the session is
// in use only for the copy.
ToolResult get_tree(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  const Json* compact_value = argument(arguments, "compact");
  // Only a real boolean false turns the compact form off. A missing value, the string "false" or
  // the number 0 all leave it on.
  const bool compact = !(compact_value && compact_value->is_boolean() && !compact_value->get<bool>());
  // Holds values, not references, because it outlives the with_session callback that fills it.
  struct Copied {
    std::string file_id;
    std::string root_id;
    std::vector<model::TreeNodeView> views;
  };
  auto copied = with_session(*state, session_id,
                             [&](regex_analysis::session::Session& s) -> std::expected<Copied, std::string> {
                               return Copied{s.fileId, s.tree.rootId, regex_analysis::tables::get_tree_view(s.tree)};
                             });
  if (!copied) return std::unexpected(copied.error());
  const std::string path = open_file_path(*state, copied->file_id);
  Json nodes = Json::array();
  for (const auto& v : copied->views) {
    Json node = Json::object();
    node["children"] = v.children;
    node["id"] = v.id;
    node["node_kind"] = std::string(name(v.nodeKind));
    node["parent_id"] = v.parentId ? Json(*v.parentId) : Json(nullptr);
    // Shortening affects only the answer; a compact pattern ending in an ellipsis is not fit to be
    // sent back as a search pattern.
    node["pattern"] = compact ? compact_pattern(v.searchPattern) : v.searchPattern;
    node["result_count"] = v.resultCount;
    node["state"] = std::string(name(v.state));
    node["summary"] = v.summary;
    // These three keys are absent from the compact form, not null, so a reader has to check for
    // them.
    if (!compact) {
      node["enabled"] = v.enabled;
      node["results_on_disk"] = v.resultsOnDisk;
      node["search_type"] = std::string(name(v.searchType));
    }
    nodes.push_back(std::move(node));
  }
  Json answer = Json::object();
  answer["compact"] = compact;
  answer["file_path"] = path;
  answer["filename"] = display_file_name(path);
  answer["nodes"] = std::move(nodes);
  answer["root_id"] = copied->root_id;
  answer["session_id"] = session_id;
  return protocol::json_content(answer);
}

// Requires node_id and reads everything inside the with_node callback, because the node reference
// is meant for use there only. A failed lookup and a finished answer share the type ToolResult, so
// the result is returned directly.
ToolResult get_node_stats(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  return with_node(*state, session_id, *node_id, [&](model::RegexTree&, model::RegexNode& node) -> ToolResult {
    Json answer = Json::object();
    answer["enabled"] = node.enabled;
    answer["extra_patterns"] = node.extraPatterns;
    answer["node_id"] = *node_id;
    // True when the node holds a spill record, whatever its result count is.
    answer["on_disk"] = node.spill.has_value();
    answer["pattern"] = node.searchPattern;
    answer["replacement"] = node.replacePattern;
    answer["result_count"] = node.rows().size();
    answer["search_type"] = std::string(name(node.searchType));
    answer["session_id"] = session_id;
    answer["summary"] = node.summary;
    // The advice depends on whether the list is empty: with extras present, the agent is told to
    // send the whole list again, since update_node expects the old patterns together with the new
    // ones.
    answer["tip_extra_patterns"] =
        node.extraPatterns.empty()
            ? "No extra expressions yet. Use update_node(extra_patterns=[...]) to add them."
            : "To append more: include ALL existing extra_patterns plus your new ones in update_node.";
    return protocol::json_content(answer);
  });
}

}  // namespace mcp::tools
