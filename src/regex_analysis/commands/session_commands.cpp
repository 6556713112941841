// Session commands: create, copy, re-target, reset, inspect and remove whole
// analysis sessions, and the path check the interface uses before opening.
#include <filesystem>
#include <system_error>

#include "regex_analysis/commands/command_frame.hpp"
#include "regex_analysis/commands/register.hpp"
#include "regex_analysis/commands/render_stops.hpp"
#include "regex_analysis/commands/spill_file_ledger.hpp"
#include "regex_analysis/formats/tree_node_view_json.hpp"
#include "regex_analysis/tables/node_results.hpp"

namespace regex_analysis::commands {

namespace {

// Arguments are read before the registry lock is taken, so a call that lacks one ends without
// touching any session.
Reply create_session(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto fileId, args.required<std::string>("fileId"));
  auto lock = sessions_of(ctx).lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  return Json((*lock)->create_session(std::move(fileId)));
}

Reply clone_session(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  // Taking the lock can itself fail, and that error becomes the reply. The guard lives to the end
  // of the function, so the lookup and the copy see one state of the registry.
  auto lock = sessions_of(ctx).lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  SABLEMOOR_TRY(auto id, (*lock)->clone_session(sessionId));
  return Json(std::move(id));
}

Reply remove_session(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  auto lock = sessions_of(ctx).lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  // The spill handles live in the tree, so they are read before `remove_session` drops it.
  // `remove_pair` takes the ledger's mutex while the registry is locked; the ledger never calls
  // back into the registry, and that order (registry, then ledger) must stay. An unknown id skips
  // the loop and is still answered with null.
  if (const Session* s = (*lock)->get_session(sessionId)) {
    for (const auto& [id, node] : s->tree.nodes)
      if (node.spill) spill_ledger_of(ctx.state).remove_pair(*node.spill);
  }
  (*lock)->remove_session(sessionId);
  render_stops_of(ctx.state).session_removed(sessionId);
  return Json(nullptr);
}

Reply reset_for_file(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto fileId, args.required<std::string>("fileId"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    // A run started earlier carries the former id in its `RunCopy`; this change is what makes its
    // install answer `FileChanged`.
    s.fileId = std::move(fileId);
    s.tree.clear_all_results();
    for (auto& [id, node] : s.tree.nodes) node.spill.reset();
    return Json(nullptr);
  });
}

Reply reset_session_to_blank(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  // Locks the registry directly, since `mark_saved` belongs to the registry and not to the
  // session. Emptying the tree and marking it saved happen under one lock.
  auto lock = sessions_of(ctx).lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  SABLEMOOR_TRY(Session * s, find_session(**lock, sessionId));
  model::RegexTree blank;
  // A new tree does not know its session, so the id is set before it replaces the old one.
  // `fileId` is left alone: the session keeps its file.
  blank.sessionId = sessionId;
  s->tree = std::move(blank);
  (*lock)->mark_saved(sessionId);
  // Every node of the tree has gone with it.
  render_stops_of(ctx.state).session_removed(sessionId);
  return Json(nullptr);
}

Reply is_dirty(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  auto lock = sessions_of(ctx).lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  // When the registry has no answer for the id, the reply is false and not an error.
  return Json((*lock)->is_dirty(sessionId).value_or(false));
}

Reply get_tree(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  return with_session_read(ctx, sessionId, [&](const Session& s) -> Reply {
    Json out = Json::array();
    for (const auto& view : tables::get_tree_view(s.tree)) out.push_back(formats::to_json(view));
    return out;
  });
}

Reply path_exists(const Args& args, CommandContext&) {
  SABLEMOOR_TRY(auto filePath, args.required<std::string>("filePath"));
  if (filePath.empty()) return Json(false);
  std::error_code ec;
  // `status` follows links and reports trouble through `ec` instead of throwing. A directory
  // counts as existing; a dangling link, or a path that may not be looked up, gives false.
  const auto st = std::filesystem::status(filePath, ec);
  return Json(!ec && std::filesystem::exists(st));
}

}  // namespace

void register_session_commands(command_layer::CommandRegistry& r) {
  using command_layer::Mode;
  r.add("ra_create_session", Mode::Sync, create_session);
  r.add("ra_clone_session", Mode::Sync, clone_session);
  r.add("ra_remove_session", Mode::Sync, remove_session);
  r.add("ra_reset_for_file", Mode::Sync, reset_for_file);
  r.add("ra_reset_session_to_blank", Mode::Sync, reset_session_to_blank);
  r.add("ra_is_dirty", Mode::Sync, is_dirty);
  r.add("ra_get_tree", Mode::Sync, get_tree);
  r.add("ra_path_exists", Mode::Sync, path_exists);
}

}  // namespace regex_analysis::commands
