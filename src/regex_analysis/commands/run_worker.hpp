// The run worker behind `ra_run`: copies a session's tree, borrows its
// source's buffer, lets the engine fill the copy without any registry lock,
// and puts the run's outputs into the session's tree.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "command_layer/shared_state.hpp"
#include "file_model/session.hpp"
#include "regex_analysis/engine/run_memory.hpp"
#include "regex_analysis/engine/run_stats.hpp"
#include "regex_analysis/model/run_control.hpp"
#include "regex_analysis/reports/pdf_output.hpp"
#include "regex_analysis/session/sessions.hpp"
#include "regex_analysis/commands/spill_file_ledger.hpp"
#include "regex_analysis/spill/launch_lock.hpp"
#include "util/json_reader.hpp"
#include "util/thread_pool.hpp"

namespace regex_analysis::commands {

struct RunOptions {
  std::string sessionId;
  std::string nodeId;
  bool parallelEnabled = true;
  std::uint64_t maxParallelWorkers = 0;
  std::optional<std::string> reportAutosaveBaseDir;
  std::uint64_t maxResultsPerNode = 0;
  bool spillEnabled = false;
  std::uint64_t spillThreshold = 10000;
  std::optional<std::string> spillDir;
};

struct RunRegistries {
  session::SharedSessions& sessions;
  model::run_control::SharedRunControl& runControl;
  std::shared_ptr<file_model::session::SessionRegistry> files;
  SpillFileLedger& spillFiles;
  spill::LaunchLocks& launchLocks;  // held where the run spills
  std::shared_ptr<const reports::PdfOutput> pdf;  // for the reports after the run
  std::uint64_t memoryLimit = 0;  // for the run's settings (0: the engine's default)
  util::thread_pool::ThreadPool* cpuPool = nullptr;  // the parallel workers' (none: one after another)
};

// A run's copy of a session's tree, the tree as it stood when copied (to
// tell the run's outputs apart) and the file the session analysed then.
struct RunCopy {
  std::string fileId;
  model::RegexTree baseline;
  model::RegexTree copy;
};

// The limit of a run's memory that the shared state holds, or 0 (the
// engine's default).
inline std::uint64_t run_memory_limit_of(const command_layer::SharedState& state) {
  const auto limit = state.share<engine::RunMemoryLimit>();
  return limit ? limit->bytes : 0;
}

// Copies the session's tree under the registry's lock; "Session '{}' not
// found" when there is none.
std::expected<RunCopy, std::string> copy_for_run(session::SharedSessions& sessions, const std::string& sessionId);

enum class InstallOutcome { Installed, SessionGone, FileChanged };

// Puts a finished run's outputs into the session's tree (see
// `install_run_outputs`: settings edited meanwhile are kept) and gives the
// ledger the spill sets that no node keeps. A session that is gone, or that
// now analyses another file, receives nothing. Fails only on a broken lock.
std::expected<InstallOutcome, std::string> install_finished_run(session::SharedSessions& sessions,
                                                                SpillFileLedger& spillFiles,
                                                                const std::string& sessionId, const RunCopy& run);

// Runs the session's tree from the option's node; answers the statistics
// (also of a cancelled run) or the run's error text.
std::expected<engine::RunStats, std::string> run_session(const RunOptions& options, RunRegistries registries);

// {regexOps, actionOps, elapsedMs, totalResults, cancelled, reportsGenerated,
// reportsFailed, warnings}; `warnings` left out when empty.
util::json::Json run_stats_json(const engine::RunStats& stats);

}  // namespace regex_analysis::commands
