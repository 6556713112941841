// The report pass at the end of a run: every enabled report of the run's
// private tree copy generated before the copy is installed, with the counts
// stored in the run's statistics.
#pragma once

#include <memory>

#include "file_model/buffer_trait.hpp"
#include "regex_analysis/commands/run_worker.hpp"
#include "regex_analysis/engine/run_stats.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/reports/pdf_output.hpp"
#include "util/thread_pool.hpp"

namespace regex_analysis::commands {

// Does nothing for a cancelled run. `source` is the run's lent buffer: its
// path feeds the reports, and its lines the markers on the log itself; `pdf`
// renders the PDF reports, on `cpu` in parallel when given.
void generate_reports_after_run(model::RegexTree& copy, const RunOptions& options,
                                file_model::buffer_trait::TextBuffer& source, engine::RunStats& stats,
                                std::shared_ptr<const reports::PdfOutput> pdf, util::thread_pool::ThreadPool* cpu);

}  // namespace regex_analysis::commands
