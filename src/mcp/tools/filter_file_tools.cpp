// Agent tools that move a session's tree to and from a filter file:
// `save_session` (optionally without the agent-made subtrees) and
// `load_session`. Both take absolute paths only, and pass them through the
// same write guard as the interface's file commands: inside the trusted
// folders, links resolved. Neither touches the session's saved mark.
#include "command_layer/write_guard.hpp"
#include "command_layer/write_guard_picks.hpp"
#include "mcp/tool_content.hpp"
#include "mcp/tools/tool_frame.hpp"
#include "mcp/tools/tool_slots.hpp"
#include "regex_analysis/commands/file_checks.hpp"
#include "regex_analysis/commands/filter_file.hpp"
#include "util/file_extension.hpp"
#include "util/text.hpp"
#include "regex_analysis/formats/session_data_json.hpp"

namespace mcp::tools {

namespace {

namespace model = regex_analysis::model;

Json file_answer(const std::string& file_path, std::string_view message, const std::string& session_id) {
  Json answer = Json::object();
  answer["file_path"] = file_path;
  answer["message"] = message;
  answer["session_id"] = session_id;
  return protocol::json_content(answer);
}

// Refused, naming the holder, when another open session is bound to the
// filter file at `path`.
std::expected<void, std::string> filter_file_free(const McpState& state, const std::string& session_id,
                                                  const std::string& path) {
  auto* sessions = sessions_of(state);
  if (!sessions) return {};
  auto lock = sessions->read_for_command();
  if (!lock) return std::unexpected(lock.error());
  return (*lock)->filter_file_free(session_id, path);
}

}  // namespace

ToolResult save_session(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto file_path = required_text(arguments, "file_path", "Missing file_path (must end in .tvsession)");
  if (!file_path) return std::unexpected(file_path.error());
  const bool strip = flag_argument(arguments, "strip_ai_nodes");
  if (!util::has_extension(*file_path, {"tvfilter", "tvsession"}))
    return std::unexpected(
        fmt::format("save_session target must end in .tvfilter (got {})", util::quoted(*file_path)));
  auto guarded = command_layer::write_guard::check_write(
      *file_path, command_layer::write_guard::vouched_of(*state->registries));
  if (!guarded) return std::unexpected(guarded.error());
  if (auto free = filter_file_free(*state, session_id, *file_path); !free) return std::unexpected(free.error());

  auto text = with_tree(*state, session_id, [&](model::RegexTree& tree) -> std::expected<std::string, std::string> {
    model::SessionData data = tree.to_session_data();
    data.sessionFilePath = *file_path;
    if (strip) regex_analysis::commands::strip_agent_nodes(data);
    auto json = regex_analysis::formats::to_pretty_json(data);
    if (!json) return std::unexpected(fmt::format("Serialization error: {}", json.error()));
    return std::move(*json);
  });
  if (!text) return std::unexpected(text.error());
  // The checked path is the one written: its folder is opened with no link
  // followed, so a folder swapped for a link since the check is refused,
  // and a link at its name is refused too.
  if (auto written = command_layer::write_guard::write_checked(*guarded, *text, true); !written)
    return std::unexpected(fmt::format("Cannot write {}: {}", *file_path, written.error()));
  // The tree names the file once the file holds the tree.
  auto named = with_tree(*state, session_id, [&](model::RegexTree& tree) -> std::expected<void, std::string> {
    tree.sessionFilePath = *file_path;
    return {};
  });
  if (!named) return std::unexpected(named.error());
  return file_answer(*file_path, "Session saved. Call load_session to round-trip.", session_id);
}

ToolResult load_session(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto file_path = required_text(arguments, "file_path");
  if (!file_path) return std::unexpected(file_path.error());
  auto guarded = command_layer::write_guard::check_read(
      *file_path, command_layer::write_guard::vouched_of(*state->registries));
  if (!guarded) return std::unexpected(guarded.error());
  if (auto free = filter_file_free(*state, session_id, *file_path); !free) return std::unexpected(free.error());
  auto text = regex_analysis::commands::read_text_file_capped(
      guarded->resolved, "Filter file too large: {} bytes (cap {} bytes / 16 MiB).");
  // This tool names the file before the reason, a system's or the size's.
  if (!text) return std::unexpected(fmt::format("Read error on {}: {}", *file_path, text.error().detail));
  auto data = regex_analysis::formats::session_data_from_json(*text);
  if (!data) return std::unexpected(fmt::format("Failed to parse session file: {}", data.error()));
  auto done = with_tree(*state, session_id, [&](model::RegexTree& tree) -> std::expected<void, std::string> {
    tree.load_from_session_data(std::move(*data));
    tree.sessionFilePath = *file_path;
    return {};
  });
  if (!done) return std::unexpected(done.error());
  if (state->app_handle) {
    try {
      state->app_handle->emit("session://loaded", nlohmann::ordered_json(session_id));
    } catch (...) {
      // A page that cannot be told does not undo the load.
    }
  }
  state->emit_tree_changed(session_id);
  return file_answer(*file_path, "Session loaded. Tree replaced with on-disk contents.", session_id);
}

}  // namespace mcp::tools
