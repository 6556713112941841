// Run commands: `ra_run` on the blocking pool, `ra_cancel_run` and
// `ra_get_run_status` answered at once from run control.
#include "regex_analysis/commands/command_frame.hpp"
#include "regex_analysis/commands/register.hpp"
#include "regex_analysis/commands/report_generation.hpp"
#include "regex_analysis/commands/run_worker.hpp"
#include "util/free_memory.hpp"

namespace regex_analysis::commands {

namespace {

std::expected<RunOptions, std::string> read_run_options(const Args& args) {
  RunOptions o;
  SABLEMOOR_TRY(o.sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(o.nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(o.parallelEnabled, args.optional_or<bool>("parallelEnabled", true));
  SABLEMOOR_TRY(o.maxParallelWorkers, args.optional_or<std::uint64_t>("maxParallelWorkers", 0));
  SABLEMOOR_TRY(o.reportAutosaveBaseDir, args.optional<std::string>("reportAutosaveBaseDir"));
  SABLEMOOR_TRY(o.maxResultsPerNode, args.optional_or<std::uint64_t>("maxResultsPerNode", 0));
  SABLEMOOR_TRY(o.spillEnabled, args.optional_or<bool>("spillEnabled", false));
  SABLEMOOR_TRY(o.spillThreshold, args.optional_or<std::uint64_t>("spillThreshold", 10000));
  // A missing folder is no error here, even with spilling enabled: run_session then keeps the
  // results in memory and adds a warning to the statistics.
  SABLEMOOR_TRY(o.spillDir, args.optional<std::string>("spillDir"));
  return o;
}

// Runs on a thread of the blocking pool (the command is asynchronous).
Reply run(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto options, read_run_options(args));
  try {
    RunRegistries reg{sessions_of(ctx), run_control_of(ctx), ctx.state.share<file_model::session::SessionRegistry>(),
                      spill_ledger_of(ctx.state), launch_locks_of(ctx), pdf_output_of(ctx.state),
                      run_memory_limit_of(ctx.state), ctx.cpu.get()};
    auto stats = run_session(options, reg);
    // The rows the run replaced are gone now; their pages go back to the
    // system rather than staying spread over the workers' arenas.
    util::free_memory::give_back();
    // Looked at after the memory is given back, so a run that returned an error goes through that
    // step too.
    if (!stats) return std::unexpected(std::move(stats.error()));
    return run_stats_json(*stats);
  } catch (const std::exception& e) {
    // run_session turns the engine's exceptions into errors itself; what arrives here comes from
    // the steps around it, such as cloning the tree without enough memory.
    return std::unexpected(fmt::format("Run thread failed: {}", e.what()));
  } catch (...) {
    return std::unexpected(std::string("Run thread failed: unknown failure"));
  }
}

// Raises the flag that run_session took from the same registry and handed to the engine; the reply
// does not wait for the run to end. run_session lowers the flag when it starts, so a cancel sent
// while nothing runs does not stop the next run.
Reply cancel_run(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  auto lock = run_control_of(ctx).lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  (*lock)->get_or_create(sessionId)->store(true);
  return Json(nullptr);
}

// run_session sets a status when it starts and clears it on the way out, so null means that the
// session has no run to report on.
Reply get_run_status(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  auto lock = run_control_of(ctx).lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  auto status = (*lock)->get_status(sessionId);
  return status ? Json(std::move(*status)) : Json(nullptr);
}

}  // namespace

void register_run_commands(command_layer::CommandRegistry& r) {
  using command_layer::Mode;
  // run_session holds the run control lock only for single updates, so the two Sync commands get
  // their turn while it works.
  r.add("ra_run", Mode::Async, run);
  r.add("ra_cancel_run", Mode::Sync, cancel_run);
  r.add("ra_get_run_status", Mode::Sync, get_run_status);
}

}  // namespace regex_analysis::commands
