// Report generation: the worker that turns one report node into its output
// file, the outcome written into the report's generated child, the single
// report road and the pass over every report of a tree (on a pool of named
// threads or one after the other).
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "command_layer/shared_state.hpp"
#include "file_model/session.hpp"
#include "file_model/source_reader.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/reports/markers.hpp"
#include "regex_analysis/reports/pdf_output.hpp"
#include "regex_analysis/session/sessions.hpp"
#include "regex_analysis/commands/render_stops.hpp"
#include "regex_analysis/commands/spill_file_ledger.hpp"
#include "util/thread_pool.hpp"

namespace regex_analysis::commands {

// The session's log as reports read it: its path (for an in-memory source
// the label it was opened with) and a private reader of its lines; both
// absent when the session's source is not open.
struct ReportLogSource {
  std::optional<std::string> log_path;
  std::shared_ptr<file_model::source_reader::SourceReader> reader;
};

// Takes the session registry's lock for the session's file id, lets go, then
// the open-file registry's lock for the source; never both at once. Errors:
// "Lock error: {}", "Session '{}' not found".
std::expected<ReportLogSource, std::string> resolve_session_log_path(const std::string& session_id,
                                                                     session::SharedSessions& sessions,
                                                                     file_model::session::SessionRegistry& files);

// What every report of one generation shares.
struct ReportGenInputs {
  std::string session_id;
  std::optional<std::string> log_path;
  std::optional<std::string> report_dir;  // the caller's folder for auto-saved copies
  reports::MarkersById markers;           // the tree's markers, root lines filled in
  std::shared_ptr<const reports::PdfOutput> pdf;  // the PDF renderer; none: PDF answers an error
  const std::atomic<bool>* stop = nullptr;        // set: the work ends (see reports/report_stop)
  util::thread_pool::ThreadPool* cpu = nullptr;   // where reports run in parallel; none: one after another
};

// The PDF renderer that start-up put into the shared state, or null.
inline std::shared_ptr<const reports::PdfOutput> pdf_output_of(const command_layer::SharedState& state) {
  return state.share<reports::PdfOutput>();
}

// The inputs of a generation over `tree`: its markers, completed from the
// log's lines through `log.reader`, and the PDF renderer.
ReportGenInputs make_report_inputs(const model::RegexTree& tree, std::string session_id, const ReportLogSource& log,
                                   std::optional<std::string> report_dir,
                                   std::shared_ptr<const reports::PdfOutput> pdf);

struct ReportGenSuccess {
  std::string generated_id;
  model::ReportGeneratedState state;
  std::optional<std::string> autosave_warn;
};
struct ReportGenFailure {
  std::string error;
  std::optional<std::string> generated_id;  // when the worker had found it
  bool stopped = false;                     // the stop flag ended it: nothing is recorded
};
using ReportGenWorkerResult = std::variant<ReportGenSuccess, ReportGenFailure>;

// The outcome of a report file just written: the generated child's state
// from its previous one (auto-save settings and warning kept) with the file,
// its format, the time, the page's hash and the auto-saved copy made now.
ReportGenSuccess written_report(const model::RegexTree& tree, const model::RegexNode& generated,
                                const std::filesystem::path& file, model::ReportOutputFormat format,
                                std::string source_hash, const std::optional<std::string>& log_path,
                                const std::optional<std::string>& report_dir);

// One report: reads the tree, writes the output file and the auto-saved
// copy, changes nothing else.
ReportGenWorkerResult generate_report_worker(const model::RegexTree& tree, const std::string& report_id,
                                             const ReportGenInputs& inputs);

// A failure recorded in the generated child `id`: status "error", the error
// text, a new time; the auto-save settings, path and warning kept.
void update_report_generated_state(model::RegexTree& tree, const std::string& id,
                                   const std::optional<std::string>& output_path,
                                   std::optional<std::string> output_mime, std::optional<std::string> source_hash,
                                   std::optional<std::string> error);

// Writes one outcome into the tree; a success stores its auto-save warning
// (printed as "[report-autosave] {}" when `print_autosave_warn`).
void apply_report_gen_result(model::RegexTree& tree, ReportGenWorkerResult result, bool print_autosave_warn);

// One report generated and recorded at once; answers the auto-save warning
// (not stored) or the failure text.
std::expected<std::optional<std::string>, std::string> generate_report_internal(model::RegexTree& tree,
                                                                                const std::string& report_id,
                                                                                const ReportGenInputs& inputs);

// Every enabled report under the root, on at most `max_workers` threads
// (0: one per processor) named "report-gen-{}" when `parallel` allows and
// there are two or more; outcomes written in report order after the
// threads are gone. Answers (generated, failed).
std::pair<std::uint64_t, std::uint64_t> generate_all_reports_internal(model::RegexTree& tree,
                                                                       const ReportGenInputs& inputs, bool parallel,
                                                                       std::uint64_t max_workers);

// The enabled reports under the root, in tree order: those a generation
// pass makes.
std::vector<std::string> reports_to_generate(const model::RegexTree& tree);

// One report of a session, or every enabled one (`reportId` absent, on the
// pool when `parallel` allows), rendered from a copy of the session's tree
// taken under the registry's read lock, so that no lock is held while the
// report renders; the outcomes are then written into the session's tree
// (see `install_generated_states`). One report answers the auto-save
// warning or the failure text; every report answers null. Errors of the
// registry: "Lock error: {}", "Session '{}' not found". The render is
// watched in `stops` under the session (and the report asked for): it
// stops when the session is removed, the report deleted or `stop` set, and
// then writes nothing into the tree; it answers "Session '{}' not found",
// "Report node '{}' not found" or the stopped text.
struct SessionReportRequest {
  std::string session_id;
  std::optional<std::string> report_id;  // absent: every enabled report
  std::optional<std::string> report_dir;
  bool parallel = true;
  std::uint64_t max_workers = 0;
  CancelFlag stop;  // the caller's flag; none: one of the render's own
  util::thread_pool::ThreadPool* cpu = nullptr;  // the caller's CPU pool (see ReportGenInputs)
};
std::expected<std::optional<std::string>, std::string> generate_session_reports(
    session::SharedSessions& sessions, SpillFileLedger& ledger, RenderStops& stops, const ReportLogSource& log,
    std::shared_ptr<const reports::PdfOutput> pdf, const SessionReportRequest& request);

// The font stack of report pages: the monospace one when the preference
// reportDefaultFont is exactly "mono".
std::string html_body_font_family();

// The time of a generation: 100-nanosecond intervals since 1601-01-01 UTC.
std::string report_clock_text();

}  // namespace regex_analysis::commands
