#include "commands/external_command_commands.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "commands/command_consent.hpp"
#include "commands/external_command.hpp"
#include "util/unicode_space.hpp"

namespace commands {
namespace {

using command_consent::ConsentRegistry;
using command_consent::Decision;
using file_commands::CommandRunRegistry;

// A command runs only with a grant for its text, used up here when it was
// given for one run; an empty command keeps its own text.
std::expected<void, std::string> take_consent(const std::string& command, command_layer::CommandContext& ctx) {
  if (util::trim_unicode(command).empty()) return {};
  auto* consent = ctx.state.find<ConsentRegistry>();
  if (!consent) return std::unexpected(std::string(command_consent::kNotGranted));
  auto lock = consent->lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  if (!(*lock)->consume(command)) return std::unexpected(std::string(command_consent::kNotGranted));
  return {};
}

template <class Run>
command_layer::Reply run_with(const command_layer::Args& args, command_layer::CommandContext& ctx, Run run) {
  SABLEMOOR_TRY(auto command, args.required<std::string>("command"));
  SABLEMOOR_TRY(auto timeout, args.optional<std::uint64_t>("timeoutMs"));
  SABLEMOOR_TRY(auto run_id, args.optional<std::string>("runId"));
  if (auto granted = take_consent(command, ctx); !granted) return std::unexpected(granted.error());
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
    auto& vouched = command_layer::write_guard::vouched_of(ctx.state);
    return run_with(args, ctx, [&](auto command, auto timeout, auto run_id, auto& runs) {
      return file_commands::run_command_to_temp_file(command, timeout, std::move(run_id), runs, vouched);
    });
  });
  // The user's answer to the consent question: "trust" (for this process)
  // or "allowOnce" (one run).
  registry.add("grant_command_consent", command_layer::Mode::Sync, [](const command_layer::Args& args, command_layer::CommandContext& ctx) -> command_layer::Reply {
    SABLEMOOR_TRY(auto command, args.required<std::string>("command"));
    SABLEMOOR_TRY(auto decision, args.required<std::string>("decision"));
    if (decision != "trust" && decision != "allowOnce")
      return std::unexpected(fmt::format("Unknown consent decision: {}", command_layer::Json(decision).dump()));
    auto lock = ctx.state.get<ConsentRegistry>().lock_for_command();
    if (!lock) return std::unexpected(lock.error());
    (*lock)->record(command, decision == "trust" ? Decision::Trust : Decision::AllowOnce);
    return command_layer::Json(nullptr);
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
