// The run worker behind `ra_run`: copies a session's tree, borrows its
// source's buffer, lets the engine fill the copy without any registry lock,
// and puts the run's outputs into the session's tree.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "file_model/session.hpp"
#include "regex_analysis/engine/run_stats.hpp"
#include "regex_analysis/model/run_control.hpp"
#include "regex_analysis/session/sessions.hpp"
#include "regex_analysis/commands/spill_file_ledger.hpp"
#include "util/json_reader.hpp"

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
  run_control::SharedRunControl& runControl;
  std::shared_ptr<file_model::session::SessionRegistry> files;
  SpillFileLedger& spillFiles;
};

// Runs the session's tree from the option's node; answers the statistics
// (also of a cancelled run) or the run's error text.
std::expected<executor::RunStats, std::string> run_session(const RunOptions& options, RunRegistries registries);

// {regexOps, actionOps, elapsedMs, totalResults, cancelled, reportsGenerated,
// reportsFailed, warnings}; `warnings` left out when empty.
util::json::Json run_stats_json(const executor::RunStats& stats);

}  // namespace regex_analysis::commands
