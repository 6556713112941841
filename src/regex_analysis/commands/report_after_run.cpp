/*
 * Runs the report pass on a run's tree copy and stores its two counts in the statistics, while a
 * cancelled run returns before either count is touched.
 */
#include "regex_analysis/commands/report_after_run.hpp"

#include "regex_analysis/commands/report_generation.hpp"

namespace regex_analysis::commands {

void generate_reports_after_run(model::RegexTree& copy, const RunOptions& options,
                                file_model::buffer_trait::TextBuffer& source, engine::RunStats& stats,
                                std::shared_ptr<const reports::PdfOutput> pdf, util::thread_pool::ThreadPool* cpu) {
  if (stats.cancelled) return;
  ReportLogSource log;
  log.log_path = source.metadata().file_path;
  log.reader = source.private_reader();
  ReportGenInputs in = make_report_inputs(copy, options.sessionId, log, options.reportAutosaveBaseDir, std::move(pdf));
  in.cpu = cpu;
  // The worker settings come from the run's own options. Both counts are then assigned, not added
  // to what the statistics held before.
  auto [generated, failed] =
      generate_all_reports_internal(copy, in, options.parallelEnabled, options.maxParallelWorkers);
  stats.reportsGenerated = generated;
  stats.reportsFailed = failed;
}

}  // namespace regex_analysis::commands
