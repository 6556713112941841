// The `apply_actions` command.
#include "regex_analysis/commands/actions_commands.hpp"

#include "command_layer/command_args.hpp"
#include "file_model/session.hpp"
#include "regex_analysis/actions/action_tree.hpp"

namespace regex_analysis::commands {

namespace {

// Works on the buffer's stored search matches and runs no search itself, so the answer depends on
// the search made before it.
command_layer::Reply apply_actions(const command_layer::Args& args, command_layer::CommandContext& ctx) {
  SABLEMOOR_TRY(auto file_id, args.required<std::string>("fileId"));
  SABLEMOOR_TRY(auto tree_json, args.required<command_layer::Json>("actionTree"));
  auto tree = actions::action_tree::ActionTree::from_json(tree_json);
  // The tree is parsed before the file is looked up, so a malformed tree is reported against its
  // argument even when the file id is unknown too.
  if (!tree) return std::unexpected(args.fail("actionTree", tree.error()));
  auto& files = ctx.state.get<file_model::session::SessionRegistry>();
  return file_model::session::with_buffer(
      files, file_id, file_model::session::kFileNotFound, [&](file_model::session::TextBuffer& b) -> command_layer::Reply {
        auto lines = tree->apply_to_matches(b.get_search_results());
        // With no decorated lines the loop adds nothing and the answer is [], not null.
        command_layer::Json out = command_layer::Json::array();
        for (const auto& l : lines) out.push_back(actions::action_tree::to_json(l));
        return out;
      });
}

}  // namespace

void register_actions_commands(command_layer::CommandRegistry& registry) {
  registry.add("apply_actions", command_layer::Mode::Sync, apply_actions);
}

}  // namespace regex_analysis::commands
