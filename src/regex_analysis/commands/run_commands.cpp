// Run commands: `ra_run` on the blocking pool, `ra_cancel_run` and
// `ra_get_run_status` answered at once from run control.
#include "regex_analysis/commands/command_frame.hpp"
#include "regex_analysis/commands/register.hpp"

namespace regex_analysis::commands {

namespace {

Reply cancel_run(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  auto lock = run_control_of(ctx).lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  (*lock)->get_or_create(sessionId)->store(true);
  return Json(nullptr);
}

Reply get_run_status(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  auto lock = run_control_of(ctx).lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  auto status = (*lock)->get_status(sessionId);
  return status ? Json(std::move(*status)) : Json(nullptr);
}

}  // namespace

void register_run_commands(app::CommandRegistry& r) {
  using app::Mode;
  r.add("ra_cancel_run", Mode::Sync, cancel_run);
  r.add("ra_get_run_status", Mode::Sync, get_run_status);
}

}  // namespace regex_analysis::commands
