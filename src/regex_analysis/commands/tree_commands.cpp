// Tree editing commands: add, update, delete, move, copy, enable a node, and
// set its line range, token window and context lines.
#include "regex_analysis/commands/command_frame.hpp"
#include "regex_analysis/commands/register.hpp"
#include "regex_analysis/commands/spill_file_ledger.hpp"
#include "regex_analysis/formats/enum_names.hpp"
#include "regex_analysis/formats/record_json.hpp"
#include "util/text.hpp"

namespace regex_analysis::commands {

namespace {

using model::NodeResultView;
using model::SearchType;
using model::TableConfig;

Reply add_node(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto parentId, args.required<std::string>("parentId"));
  SABLEMOOR_TRY(auto pattern, args.required<std::string>("pattern"));
  SABLEMOOR_TRY(auto replacement, args.required<std::string>("replacement"));
  SABLEMOOR_TRY(auto searchType, args.required<SearchType>("searchType"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    // The strings are moved out of the enclosing function's variables, so the lambda can do its
    // work only once. The reply is the new node's id, which the caller needs to address the node
    // in later commands.
    SABLEMOOR_TRY(auto id, s.tree.add_node(parentId, std::move(pattern), std::move(replacement), searchType));
    return Json(std::move(id));
  });
}

Reply update_node(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(auto pattern, args.required<std::string>("pattern"));
  // The extra lists may be left out, and an absent list enters the edit as an empty one. The edit
  // therefore cannot tell "not given" from "none". `resultView` and `tableConfig` differ: they
  // stay optional, so their absence is still visible to `update_node` of the tree.
  SABLEMOOR_TRY(auto extraPatterns, args.optional<std::vector<std::string>>("extraPatterns"));
  SABLEMOOR_TRY(auto extraReplacements, args.optional<std::vector<std::string>>("extraReplacements"));
  SABLEMOOR_TRY(auto replacement, args.required<std::string>("replacement"));
  SABLEMOOR_TRY(auto searchType, args.required<SearchType>("searchType"));
  SABLEMOOR_TRY(auto resultView, args.optional<NodeResultView>("resultView"));
  SABLEMOOR_TRY(auto tableConfig, args.optional<TableConfig>("tableConfig"));
  SABLEMOOR_TRY(auto summary, args.required<std::string>("summary"));
  // Designated initialisers must follow the order in which `NodeEdit` declares its fields, which
  // is not the order the arguments are read in above. A field added to the struct has to be placed
  // here accordingly.
  model::NodeEdit edit{.pattern = std::move(pattern),
                       .extraPatterns = extraPatterns.value_or(std::vector<std::string>{}),
                       .replacement = std::move(replacement),
                       .extraReplacements = extraReplacements.value_or(std::vector<std::string>{}),
                       .searchType = searchType,
                       .resultView = resultView,
                       .tableConfig = std::move(tableConfig),
                       .summary = std::move(summary)};
  return with_session(ctx, sessionId,
                      [&](Session& s) -> Reply { return null_or(s.tree.update_node(nodeId, std::move(edit))); });
}

Reply delete_node(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    // Checked before `delete_subtree` collects anything, so the root gets this message and its
    // spill files and renders stay untouched.
    if (nodeId == s.tree.rootId) return std::unexpected(std::string("Cannot delete root node"));
    // Goes through the shared helper and not straight to `delete_node` of the tree, which would
    // leave the subtree's spill files and renders unattended.
    return null_or(delete_subtree(s.tree, sessionId, nodeId, spill_ledger_of(ctx.state), render_stops_of(ctx.state)));
  });
}

Reply move_node(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  // Signed, so that one argument can express both ways of moving. The value is not limited here;
  // the tree decides what it accepts.
  SABLEMOOR_TRY(auto direction, args.required<std::int32_t>("direction"));
  return with_session(ctx, sessionId,
                      [&](Session& s) -> Reply { return null_or(s.tree.move_node(nodeId, direction)); });
}

Reply copy_subtree(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto sourceNodeId, args.required<std::string>("sourceNodeId"));
  SABLEMOOR_TRY(auto targetParentId, args.required<std::string>("targetParentId"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    // Source and target are looked up in the same session's tree, so this command cannot copy
    // between sessions. `std::nullopt` means that no summary is supplied for the copy. The reply
    // is the id that the tree returns for it.
    SABLEMOOR_TRY(auto id, s.tree.copy_subtree_with_summary(sourceNodeId, targetParentId, std::nullopt));
    return Json(std::move(id));
  });
}

Reply set_node_enabled(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(auto enabled, args.required<bool>("enabled"));
  return with_session(ctx, sessionId,
                      [&](Session& s) -> Reply { return null_or(s.tree.set_node_enabled(nodeId, enabled)); });
}

Reply set_node_range(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(auto startLine, args.optional<std::uint64_t>("startLine"));
  SABLEMOOR_TRY(auto endLine, args.optional<std::uint64_t>("endLine"));
  return with_node(ctx, sessionId, nodeId, [&](model::RegexNode& n) -> Reply {
    // Leaving out both ends removes the range. One end is enough to keep it: a start of 10 without
    // an end is stored as {10, none}. Both numbers are stored as given, without comparing them.
    if (!startLine && !endLine) n.range.reset();
    else n.range = model::NodeRange{startLine, endLine};
    return Json(nullptr);
  });
}

Reply set_node_window(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(auto startToken, args.required<std::string>("startToken"));
  SABLEMOOR_TRY(auto endToken, args.required<std::string>("endToken"));
  SABLEMOOR_TRY(auto linesBeforeStart, args.optional<std::uint32_t>("linesBeforeStart"));
  SABLEMOOR_TRY(auto linesAfterEnd, args.optional<std::uint32_t>("linesAfterEnd"));
  return with_node(ctx, sessionId, nodeId, [&](model::RegexNode& n) -> Reply {
    // The start token alone decides. If it is blank, for example two spaces, the window is removed
    // and the end token and line counts are ignored. Trimming serves only this test: a token with
    // spaces around it is stored with them. The fields are filled by position, two strings and
    // then two counts of one type, so a swapped pair would still compile.
    if (util::trim(startToken).empty()) n.window.reset();
    else n.window = model::NodeWindow{std::move(startToken), std::move(endToken), linesBeforeStart, linesAfterEnd};
    return Json(nullptr);
  });
}

Reply set_node_context(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(auto linesBefore, args.required<std::uint32_t>("linesBefore"));
  SABLEMOOR_TRY(auto linesAfter, args.required<std::uint32_t>("linesAfter"));
  SABLEMOOR_TRY(auto concatenate, args.required<bool>("concatenate"));
  SABLEMOOR_TRY(auto separator, args.optional<std::string>("separator"));
  return with_node(ctx, sessionId, nodeId, [&](model::RegexNode& n) -> Reply {
    // A context of no lines is stored as no context, whatever `concatenate` and `separator` say.
    // With 0 before and 2 after, it is kept. The separator comes first in `NodeContext`, unlike in
    // the arguments, and an omitted one is replaced by a default, so the stored field is always
    // set.
    if (linesBefore == 0 && linesAfter == 0) n.context.reset();
    else n.context = model::NodeContext{separator.value_or(""), linesBefore, linesAfter, concatenate};
    return Json(nullptr);
  });
}

}  // namespace

void register_tree_commands(command_layer::CommandRegistry& r) {
  using command_layer::Mode;
  // These strings are what callers send, and each must match its handler by hand: the handlers
  // share one signature, so the compiler would accept a wrong pairing.
  r.add("ra_add_node", Mode::Sync, add_node);
  r.add("ra_update_node", Mode::Sync, update_node);
  r.add("ra_delete_node", Mode::Sync, delete_node);
  r.add("ra_move_node", Mode::Sync, move_node);
  r.add("ra_copy_subtree", Mode::Sync, copy_subtree);
  r.add("ra_set_node_enabled", Mode::Sync, set_node_enabled);
  r.add("ra_set_node_range", Mode::Sync, set_node_range);
  r.add("ra_set_node_window", Mode::Sync, set_node_window);
  r.add("ra_set_node_context", Mode::Sync, set_node_context);
}

}  // namespace regex_analysis::commands
