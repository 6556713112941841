// Action and marker commands: add, change, delete and reorder one node's
// transformation actions or replace them all; the session's markers.
#include "regex_analysis/commands/command_frame.hpp"
#include "regex_analysis/commands/file_checks.hpp"
#include "regex_analysis/commands/register.hpp"
#include "regex_analysis/formats/record_json.hpp"

namespace regex_analysis::commands {

namespace {

using model::ActionParams;
using model::ActionType;
using model::MappingAction;

// An action with these parameters must fit in a filter file.
std::expected<void, std::string> params_fit(const ActionParams& params) {
  // The nesting check takes a list of actions, so the parameters are put into a list of one
  // otherwise default action. It shares the check with set_actions, which keeps single edits and
  // whole replacements under the same limit.
  std::vector<MappingAction> one(1);
  one[0].params = params;
  return check_actions_nesting(one);
}

// Answers the new action's id as JSON. The parameters are checked before the session is looked up,
// so a call with both ill-fitting parameters and an unknown session answers the parameter error,
// and the session lock is not taken for it.
Reply add_action(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(auto captureGroup, args.required<std::uint64_t>("captureGroup"));
  SABLEMOOR_TRY(auto captureRef, args.optional<std::string>("captureRef"));
  SABLEMOOR_TRY(auto actionType, args.required<ActionType>("actionType"));
  SABLEMOOR_TRY(auto params, args.required<ActionParams>("params"));
  if (auto fits = params_fit(params); !fits) return std::unexpected(fits.error());
  // The lambda captures locals by reference and moves from them, which holds because with_session
  // calls its body at most once and before it returns. The Reply return type is spelled out since
  // the body returns both errors and Json.
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    // A failure leaves the lambda here, so the next line runs only once the node has gained its
    // action.
    SABLEMOOR_TRY(auto id, s.tree.add_action(nodeId, captureGroup, actionType, std::move(params)));
    // The tree's add_action takes no capture reference, so it is set afterwards on the last action
    // in the node's list. This relies on new actions being appended: inserted elsewhere, the
    // reference would land on another action. Without the argument, the field stays as the tree
    // made it.
    if (captureRef) s.tree.node(nodeId)->mappingActions.back().captureRef = std::move(captureRef);
    return Json(std::move(id));
  });
}

// Replaces the parameters only; the request carries no group, reference or type. The action is
// named by its id without a node, so finding it is left to the tree.
Reply update_action(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto actionId, args.required<std::string>("actionId"));
  SABLEMOOR_TRY(auto params, args.required<ActionParams>("params"));
  if (auto fits = params_fit(params); !fits) return std::unexpected(fits.error());
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    return null_or(s.tree.update_action(actionId, std::move(params)));
  });
}

Reply delete_action(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto actionId, args.required<std::string>("actionId"));
  return with_session(ctx, sessionId,
                      [&](Session& s) -> Reply { return null_or(s.tree.delete_action(actionId)); });
}

Reply move_action(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto actionId, args.required<std::string>("actionId"));
  // Signed and handed on as given; which values count, and what happens at either end of the list,
  // is decided by the tree.
  SABLEMOOR_TRY(auto direction, args.required<std::int32_t>("direction"));
  return with_session(ctx, sessionId,
                      [&](Session& s) -> Reply { return null_or(s.tree.move_action(actionId, direction)); });
}

Reply set_actions(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(auto actions, args.required<std::vector<MappingAction>>("actions"));
  // Checks the whole list before the session is touched, so one action that does not fit refuses
  // the replacement and the node keeps its present actions.
  if (auto fits = check_actions_nesting(actions); !fits) return std::unexpected(fits.error());
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    return null_or(s.tree.set_actions(nodeId, std::move(actions)));
  });
}

// Answers the whole marker rather than just an id, unlike add_action. The description may be left
// out here, while update_marker requires one.
Reply add_marker(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(auto lineIndex, args.required<std::uint64_t>("lineIndex"));
  SABLEMOOR_TRY(auto description, args.optional<std::string>("description"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    SABLEMOOR_TRY(auto marker, s.tree.add_marker(nodeId, lineIndex, std::move(description)));
    return formats::to_json(marker);
  });
}

Reply update_marker(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto markerId, args.required<std::string>("markerId"));
  SABLEMOOR_TRY(auto description, args.required<std::string>("description"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    return null_or(s.tree.update_marker(markerId, std::move(description)));
  });
}

Reply delete_marker(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto markerId, args.required<std::string>("markerId"));
  return with_session(ctx, sessionId,
                      [&](Session& s) -> Reply { return null_or(s.tree.delete_marker(markerId)); });
}

Reply move_marker(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto markerId, args.required<std::string>("markerId"));
  SABLEMOOR_TRY(auto direction, args.required<std::int32_t>("direction"));
  return with_session(ctx, sessionId,
                      [&](Session& s) -> Reply { return null_or(s.tree.move_marker(markerId, direction)); });
}

// Runs under the same lock as the commands that change markers, and copies them to JSON in the
// tree's stored order before the lock is released.
Reply get_markers(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    // Made an array from the start, so a session without markers answers [] and not null.
    Json out = Json::array();
    for (const auto& m : s.tree.markers) out.push_back(formats::to_json(m));
    return out;
  });
}

}  // namespace

// The handlers above are local to this source, so callers reach them only by the names given here;
// renaming one breaks its callers, while renaming a handler does not.
void register_action_marker_commands(command_layer::CommandRegistry& r) {
  using command_layer::Mode;
  r.add("ra_add_action", Mode::Sync, add_action);
  r.add("ra_update_action", Mode::Sync, update_action);
  r.add("ra_delete_action", Mode::Sync, delete_action);
  r.add("ra_move_action", Mode::Sync, move_action);
  r.add("ra_set_actions", Mode::Sync, set_actions);
  r.add("ra_add_marker", Mode::Sync, add_marker);
  r.add("ra_update_marker", Mode::Sync, update_marker);
  r.add("ra_delete_marker", Mode::Sync, delete_marker);
  r.add("ra_move_marker", Mode::Sync, move_marker);
  r.add("ra_get_markers", Mode::Sync, get_markers);
}

}  // namespace regex_analysis::commands
