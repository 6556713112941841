/*
 * Reads tool arguments leniently and finds the shared state that tools work on. Each reader goes
 * through one key lookup that gives null for a missing key, so a value that is absent and one of
 * the wrong type end the same way. Lookups that can fail answer with null, an empty value or an
 * error text, and leave the refusal to the caller.
 */
#include "mcp/tools/tool_frame.hpp"

#include "regex_analysis/formats/enum_names.hpp"
#include "regex_analysis/spill/launch_lock.hpp"

namespace mcp::tools {

const Json* argument(const Json& arguments, std::string_view key) {
  if (!arguments.is_object()) return nullptr;
  auto it = arguments.find(key);
  // The pointer leads into `arguments` itself, so it is valid only while that object lives
  // unchanged.
  return it == arguments.end() ? nullptr : &*it;
}

std::optional<std::string> text_argument(const Json& arguments, std::string_view key) {
  const Json* value = argument(arguments, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::expected<std::string, std::string> required_text(const Json& arguments, std::string_view key,
                                                      std::string_view missing) {
  if (auto text = text_argument(arguments, key)) return std::move(*text);
  if (!missing.empty()) return std::unexpected(std::string(missing));
  return std::unexpected(fmt::format("Missing {}", key));
}

std::optional<std::uint64_t> count_value(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // Parsed non-negative integers are stored as unsigned and taken above. A Json built in code from
  // a signed 5 arrives here and still counts as 5, while -1 falls through to nothing.
  if (value->is_number_integer()) {
    const auto v = value->get<std::int64_t>();
    if (v >= 0) return static_cast<std::uint64_t>(v);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> count_argument(const Json& arguments, std::string_view key) {
  return count_value(argument(arguments, key));
}

bool flag_argument(const Json& arguments, std::string_view key) {
  const Json* value = argument(arguments, key);
  return value && value->is_boolean() && value->get<bool>();
}

regex_analysis::session::SharedSessions* sessions_of(const McpState& state) {
  return state.registries ? state.registries->find<regex_analysis::session::SharedSessions>() : nullptr;
}

regex_analysis::spill::LaunchLocks& launch_locks_of(const McpState& state) {
  return *state.registries->share_or_make<regex_analysis::spill::LaunchLocks>();
}

std::string session_not_found(std::string_view session_id) {
  return fmt::format("Session '{}' not found", session_id);
}
std::string node_not_found(std::string_view node_id) { return fmt::format("Node '{}' not found", node_id); }

std::string open_file_path(const McpState& state, const std::string& file_id) {
  if (!state.files) return {};
  auto lock = state.files->lock();
  if (!lock) return {};
  auto* buffer = (*lock)->get(file_id);
  // The path is copied out while the lock is still held, since the buffer belongs to the locked
  // registry.
  return buffer ? buffer->metadata().file_path : std::string();
}

std::string display_file_name(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
  // "logs/a.txt" gives "a.txt". "logs/" leaves an empty last part, so the whole "logs/" is
  // returned.
  if (last.empty() || last == "." || last == "..") return std::string(path);
  return std::string(last);
}

std::string kind_title(regex_analysis::model::NodeKind kind) {
  std::string name(regex_analysis::formats::name(kind));
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

}  // namespace mcp::tools
