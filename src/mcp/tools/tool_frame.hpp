// What every agent tool that works on a session shares: the argument
// readers with their lenient rules (a value of another type counts as
// absent), the "Missing {key}" refusal, and the session and node lookups
// under the session registry's lock with their exact texts.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "mcp/state.hpp"
#include "mcp/tools/routing.hpp"
#include "regex_analysis/model/log_watch.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/session/sessions.hpp"

namespace regex_analysis::spill {
class LaunchLocks;
}

namespace mcp::tools {

using Json = nlohmann::json;

// The value under `key` when `arguments` is an object that has it.
const Json* argument(const Json& arguments, std::string_view key);
// A JSON string, else nothing.
std::optional<std::string> text_argument(const Json& arguments, std::string_view key);
// A JSON string, else "Missing {key}" (or `missing` when given).
std::expected<std::string, std::string> required_text(const Json& arguments, std::string_view key,
                                                      std::string_view missing = {});
// A JSON number written as an integer from 0 to 2^64-1; anything else
// (negative, fraction, exponent, string, null) counts as absent.
std::optional<std::uint64_t> count_value(const Json* value);
std::optional<std::uint64_t> count_argument(const Json& arguments, std::string_view key);
// True only for the JSON value true.
bool flag_argument(const Json& arguments, std::string_view key);

// The session registry of the process, or null when it has none.
regex_analysis::session::SharedSessions* sessions_of(const McpState& state);
// The launch's lock table of the process's registries (made on first use).
regex_analysis::spill::LaunchLocks& launch_locks_of(const McpState& state);

std::string session_not_found(std::string_view session_id);
std::string node_not_found(std::string_view node_id);

// Runs `body(Session&)` under the registry's lock for the session, or
// answers "Session '{}' not found". A body that read rows' lines from a log
// changed in place since its run answers the change instead (see
// model::LogWatch), so no tool answers such texts.
template <class F>
auto with_session(const McpState& state, const std::string& session_id, F&& body)
    -> decltype(body(std::declval<regex_analysis::session::Session&>())) {
  auto* sessions = sessions_of(state);
  if (!sessions) return std::unexpected(session_not_found(session_id));
  auto lock = sessions->lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  auto* session = (*lock)->get_session(session_id);
  if (!session) return std::unexpected(session_not_found(session_id));
  const regex_analysis::model::LogWatch watch(session->tree);
  return watch.checked(body(*session));
}

// `with_session` for tools that only read, under the registry's read lock:
// a read that fails midway (a page that runs out of memory) leaves the
// registry usable.
template <class F>
auto with_node_read(const McpState& state, const std::string& session_id, const std::string& node_id, F&& body)
    -> decltype(body(std::declval<const regex_analysis::model::RegexTree&>(),
                     std::declval<const regex_analysis::model::RegexNode&>())) {
  auto* sessions = sessions_of(state);
  if (!sessions) return std::unexpected(session_not_found(session_id));
  auto lock = sessions->read_for_command();
  if (!lock) return std::unexpected(lock.error());
  const auto* session = (*lock)->get_session(session_id);
  if (!session) return std::unexpected(session_not_found(session_id));
  const auto* node = session->tree.node(node_id);
  if (!node) return std::unexpected(node_not_found(node_id));
  const regex_analysis::model::LogWatch watch(session->tree);
  return watch.checked(body(session->tree, *node));
}

// `with_session` for the session's tree.
template <class F>
auto with_tree(const McpState& state, const std::string& session_id, F&& body)
    -> decltype(body(std::declval<regex_analysis::model::RegexTree&>())) {
  return with_session(state, session_id, [&](regex_analysis::session::Session& session) { return body(session.tree); });
}

// Like `with_tree`, then `body(RegexTree&, RegexNode&)` for the node, or
// "Node '{}' not found".
template <class F>
auto with_node(const McpState& state, const std::string& session_id, const std::string& node_id, F&& body)
    -> decltype(body(std::declval<regex_analysis::model::RegexTree&>(),
                     std::declval<regex_analysis::model::RegexNode&>())) {
  return with_tree(state, session_id,
                   [&](regex_analysis::model::RegexTree& tree)
                       -> decltype(body(tree, std::declval<regex_analysis::model::RegexNode&>())) {
                     auto* node = tree.node(node_id);
                     if (!node) return std::unexpected(node_not_found(node_id));
                     return body(tree, *node);
                   });
}

// The path of the open file's buffer; empty when the file is closed or a
// run holds its buffer.
std::string open_file_path(const McpState& state, const std::string& file_id);
// The last component of a path ('/' and '\\' both separate), or the whole
// path when it has none.
std::string display_file_name(std::string_view path);

// A kind's name with an initial capital ("ReportTemplate").
std::string kind_title(regex_analysis::model::NodeKind kind);

}  // namespace mcp::tools
