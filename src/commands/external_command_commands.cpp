#include "commands/external_command_commands.hpp"

#include <cstdint>

#include "commands/external_command.hpp"

namespace commands {
namespace {

using file_commands::CommandRunRegistry;

template <class Run>
command_layer::Reply run_with(const command_layer::Args& args, command_layer::CommandContext& ctx, Run run) {
  SABLEMOOR_TRY(auto command, args.required<std::string>("command"));
  SABLEMOOR_TRY(auto timeout, args.optional<std::uint64_t>("timeoutMs"));
  SABLEMOOR_TRY(auto run_id, args.optional<std::string>("runId"));
  auto text = run(command, timeout, std::move(run_id), ctx.state.get<CommandRunRegistry>());
  if (!text) return std::unexpected(text.error());
  return command_layer::Json(*text);
}

}  // namespace

void register_external_command_commands(command_layer::CommandRegistry& registry) {
  registry.add("run_command_capture", command_layer::Mode::Async, [](const command_layer::Args& args, command_layer::CommandContext& ctx) {
    return run_with(args, ctx, file_commands::run_command_capture);
  });
  registry.add("run_command_to_temp_file", command_layer::Mode::Async, [](const command_layer::Args& args, command_layer::CommandContext& ctx) {
    return run_with(args, ctx, file_commands::run_command_to_temp_file);
  });
  registry.add("cancel_command_run", command_layer::Mode::Sync, [](const command_layer::Args& args, command_layer::CommandContext& ctx) -> command_layer::Reply {
    SABLEMOOR_TRY(auto run_id, args.required<std::string>("runId"));
    auto lock = ctx.state.get<CommandRunRegistry>().lock_for_command();
    if (!lock) return std::unexpected(lock.error());
    auto it = (*lock)->runs.find(run_id);
    if (it != (*lock)->runs.end()) it->second->store(true);
    return command_layer::Json(nullptr);
  });
}

}  // namespace commands
