#include "regex_analysis/commands/run_worker.hpp"

#include <atomic>
#include <cstdio>
#include <new>

#include <fmt/format.h>

#include "command_layer/runtime.hpp"
#include "regex_analysis/commands/report_after_run.hpp"
#include "regex_analysis/commands/run_install.hpp"
#include "regex_analysis/commands/spill_file_ledger.hpp"
#include "regex_analysis/engine/executor.hpp"
#include "regex_analysis/spill/write_probe.hpp"

namespace regex_analysis::commands {

namespace {

using model::RegexTree;
using engine::RunStats;

// Every run of this process writes its spill files under its own generation,
// so a run never writes over files the session (or another run) still reads.
std::atomic<std::uint64_t> g_run_generation{0};

void drop_spill_sets(SpillFileLedger& ledger, const std::vector<model::DiskResults>& sets) {
  for (const auto& d : sets) ledger.remove_pair(d);
}

std::string spill_warning(const RunOptions& o, RegexTree& copy) {
  if (!o.spillDir || o.spillDir->empty())
    return "Disk storage is enabled but no spill directory has been set — results will stay in memory. Set a "
           "directory in Preferences → Spill directory.";
  if (auto ok = spill::verify_write_access(*o.spillDir); !ok)
    return fmt::format(
        "Spill directory '{}' is not accessible: {} — results will stay in memory. Check Preferences → Spill "
        "directory.",
        *o.spillDir, ok.error());
  copy.spillConfig = model::SpillConfig{*o.spillDir, o.spillThreshold};
  return {};
}

}  // namespace

std::expected<RunCopy, std::string> copy_for_run(session::SharedSessions& sessions, const std::string& sessionId) {
  RunCopy run;
  {
    // Cloning only reads the session, so it takes the read lock: a clone
    // that runs out of memory leaves the registry usable.
    auto lock = sessions.read_for_command();
    if (!lock) return std::unexpected(lock.error());
    const session::Session* s = (*lock)->get_session(sessionId);
    if (!s) return std::unexpected(fmt::format("Session '{}' not found", sessionId));
    run.fileId = s->fileId;
    run.baseline = s->tree.full_clone();
  }
  run.copy = run.baseline.full_clone();
  return run;
}

std::expected<InstallOutcome, std::string> install_finished_run(session::SharedSessions& sessions,
                                                                SpillFileLedger& spillFiles,
                                                                const std::string& sessionId, const RunCopy& run) {
  auto lock = sessions.lock_for_command();
  if (!lock) {
    drop_spill_sets(spillFiles, spill_sets_written(run.baseline, run.copy));
    return std::unexpected(lock.error());
  }
  session::Session* s = (*lock)->get_session(sessionId);
  if (!s || s->fileId != run.fileId) {
    drop_spill_sets(spillFiles, spill_sets_written(run.baseline, run.copy));
    return s ? InstallOutcome::FileChanged : InstallOutcome::SessionGone;
  }
  auto installed = install_run_outputs(s->tree, run.baseline, run.copy);
  drop_spill_sets(spillFiles, installed.unused);
  // Held by the run until its hold lets go, so deleted after the install.
  drop_spill_sets(spillFiles, installed.superseded);
  return InstallOutcome::Installed;
}

std::expected<RunStats, std::string> run_session(const RunOptions& o, RunRegistries reg) {
  // The session's cancel flag, cleared, and the first status line.
  model::run_control::CancelFlag cancel;
  {
    auto rc = reg.runControl.lock_for_command();
    if (!rc) return std::unexpected(rc.error());
    cancel = (*rc)->get_or_create(o.sessionId);
    cancel->store(false);
    (*rc)->set_status(o.sessionId, "Preparing run...");
  }
  const engine::ProgressFn progress = [&reg, &o](std::string line) {
    if (auto rc = reg.runControl.lock()) (*rc)->set_status(o.sessionId, std::move(line));
  };
  struct ClearStatus {
    RunRegistries& reg;
    const std::string& id;
    ~ClearStatus() {
      if (auto rc = reg.runControl.lock()) (*rc)->clear_status(id);
    }
  } clearStatus{reg, o.sessionId};

  // The run works on a copy; the tree as it was tells the run's outputs
  // apart when they are installed.
  auto taken = copy_for_run(reg.sessions, o.sessionId);
  if (!taken) return std::unexpected(taken.error());
  RunCopy& run = *taken;
  const std::string& fileId = run.fileId;
  RegexTree& copy = run.copy;
  SpillHold hold{reg.spillFiles, run.baseline};

  // The source's buffer, lent to the run and given back at its end.
  auto guard = file_model::session::DetachedBufferGuard::detach(reg.files, fileId);
  if (!guard) {
    if (guard.error().kind == file_model::session::LendError::Kind::NotAvailable)
      return std::unexpected(fmt::format("File '{}' not found (or another run is in progress)", fileId));
    return std::unexpected(std::move(guard.error().text));
  }

  // The log path; command output held in memory has none.
  const auto meta = (*guard)->metadata();
  std::optional<std::filesystem::path> logPath;
  if (!meta.file_path.starts_with("[command]")) logPath = meta.file_path;

  // Spilling, when asked for and the folder can be written.
  std::string warning;
  if (o.spillEnabled) {
    warning = spill_warning(o, copy);
    if (!warning.empty()) {
      std::fprintf(stderr, "[RA][spill] %s\n", warning.c_str());
      progress(fmt::format("[Spill] Warning: {}", warning));
    }
  }

  // The engine, without any lock, spilling under this run's generation.
  copy.sessionId = fmt::format("{}_g{}", o.sessionId, ++g_run_generation);
  std::expected<RunStats, std::string> result;
  try {
    result = engine::run_from_node(copy, o.nodeId, **guard, logPath, *cancel, progress,
                                     {.parallel = o.parallelEnabled,
                                      .max_workers = static_cast<std::size_t>(o.maxParallelWorkers),
                                      .result_cap = o.maxResultsPerNode,
                                      .memory_limit = reg.memoryLimit,
                                      .thread_cap = command_layer::runtime::thread_cap(),
                                      .launch_locks = &reg.launchLocks,
                                      .cpu_pool = reg.cpuPool});
  } catch (const std::bad_alloc&) {
    result = std::unexpected(fmt::format("out of memory while running the tree from node '{}'", o.nodeId));
  } catch (const std::exception& e) {
    result = std::unexpected(fmt::format("Internal error during analysis: {}", e.what()));
  } catch (...) {
    result = std::unexpected(std::string("Internal error during analysis (unknown panic)"));
  }

  // The copy gives up its run settings.
  copy.spillConfig.reset();
  copy.sessionId = o.sessionId;
  if (result && !warning.empty()) result->warnings.push_back(warning);

  // The reports of the copy, after a run that ended without error.
  if (result) generate_reports_after_run(copy, o, **guard, *result, reg.pdf, reg.cpuPool);

  // The outputs go into the session's tree; spill files nobody takes are
  // deleted.
  std::string nowTargeted;
  {
    // Read before the install, for the text of a changed target.
    if (auto lock = reg.sessions.lock_for_command())
      if (const session::Session* s = (*lock)->get_session(o.sessionId)) nowTargeted = s->fileId;
  }
  auto installed = install_finished_run(reg.sessions, reg.spillFiles, o.sessionId, run);
  if (!installed) return std::unexpected(installed.error());
  if (*installed == InstallOutcome::SessionGone)
    return std::unexpected(fmt::format("Session '{}' not found while finalizing run", o.sessionId));
  if (*installed == InstallOutcome::FileChanged)
    return std::unexpected(fmt::format("Session '{}' target file changed during run (expected '{}', now '{}')",
                                       o.sessionId, fileId, nowTargeted));

  // The buffer goes back; the status is cleared on the way out.
  guard->commit();
  return result;
}

util::json::Json run_stats_json(const RunStats& s) {
  util::json::Json j = util::json::Json::object();
  j["regexOps"] = s.regexOps;
  j["actionOps"] = s.actionOps;
  j["elapsedMs"] = s.elapsedMs;
  j["totalResults"] = s.totalResults;
  j["cancelled"] = s.cancelled;
  j["reportsGenerated"] = s.reportsGenerated;
  j["reportsFailed"] = s.reportsFailed;
  if (!s.warnings.empty()) j["warnings"] = s.warnings;
  return j;
}

}  // namespace regex_analysis::commands
