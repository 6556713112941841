// What every analysis command shares: the session registry, run control,
// spill file ledger and launch locks taken from the shared state, the session and node lookups with their
// texts, and the JSON answers of the common reply shapes.
#pragma once

#include <expected>
#include <string>

#include <fmt/format.h>

#include "command_layer/command_registry.hpp"
#include "regex_analysis/model/log_watch.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/model/run_control.hpp"
#include "regex_analysis/session/sessions.hpp"
#include "regex_analysis/commands/spill_file_ledger.hpp"
#include "regex_analysis/spill/launch_lock.hpp"

namespace regex_analysis::commands {

using command_layer::Args;
using command_layer::CommandContext;
using command_layer::Json;
using command_layer::Reply;
using session::RegexAnalysisSessions;
using session::Session;
using session::SharedSessions;

inline SharedSessions& sessions_of(CommandContext& ctx) { return ctx.state.get<SharedSessions>(); }
inline model::run_control::SharedRunControl& run_control_of(CommandContext& ctx) {
  return ctx.state.get<model::run_control::SharedRunControl>();
}

inline spill::LaunchLocks& launch_locks_of(CommandContext& ctx) {
  return *ctx.state.share_or_make<spill::LaunchLocks>();
}

inline std::string session_not_found(const std::string& id) {
  return fmt::format("Session '{}' not found", id);
}
inline std::string node_not_found(const std::string& id) { return fmt::format("Node '{}' not found", id); }

inline std::expected<Session*, std::string> find_session(RegexAnalysisSessions& reg, const std::string& id) {
  Session* s = reg.get_session(id);
  if (!s) return std::unexpected(session_not_found(id));
  return s;
}

inline std::expected<model::RegexNode*, std::string> find_node(model::RegexTree& tree, const std::string& id) {
  model::RegexNode* n = tree.node(id);
  if (!n) return std::unexpected(node_not_found(id));
  return n;
}

// Runs `body(Session&)` under the session registry's lock for the session
// named by `sessionId`; the body answers a Reply. A body that read rows'
// lines from a log changed in place since its run answers the change
// instead (see model::LogWatch), so no command answers such texts.
template <class F>
Reply with_session(CommandContext& ctx, const std::string& sessionId, F&& body) {
  auto lock = sessions_of(ctx).lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  auto s = find_session(**lock, sessionId);
  if (!s) return std::unexpected(s.error());
  const model::LogWatch watch((*s)->tree);
  return watch.checked(body(**s));
}

// Runs `body(model::RegexNode&)` like `with_session`, for the node named by
// `nodeId` in that session's tree ("Node '{}' not found" when it has none).
template <class F>
Reply with_node(CommandContext& ctx, const std::string& sessionId, const std::string& nodeId, F&& body) {
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    auto n = find_node(s.tree, nodeId);
    if (!n) return std::unexpected(n.error());
    return body(**n);
  });
}

// Runs `body(const Session&)` under the registry's read lock: for commands
// that only read, so that one that fails midway (a page or an export that
// runs out of memory) answers its error and leaves the registry usable.
template <class F>
Reply with_session_read(CommandContext& ctx, const std::string& sessionId, F&& body) {
  auto lock = sessions_of(ctx).read_for_command();
  if (!lock) return std::unexpected(lock.error());
  const Session* s = (*lock)->get_session(sessionId);
  if (!s) return std::unexpected(session_not_found(sessionId));
  const model::LogWatch watch(s->tree);
  return watch.checked(body(*s));
}

// `with_node` for commands that only read the node.
template <class F>
Reply with_node_read(CommandContext& ctx, const std::string& sessionId, const std::string& nodeId, F&& body) {
  return with_session_read(ctx, sessionId, [&](const Session& s) -> Reply {
    const model::RegexNode* n = s.tree.node(nodeId);
    if (!n) return std::unexpected(node_not_found(nodeId));
    return body(*n);
  });
}

// A model operation's outcome as a command answer: null or the error text.
inline Reply null_or(const std::expected<void, std::string>& r) {
  if (!r) return std::unexpected(r.error());
  return Json(nullptr);
}

}  // namespace regex_analysis::commands
