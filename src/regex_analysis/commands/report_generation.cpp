/*
 * Renders the report nodes of a tree to plain text, HTML or PDF files and records each outcome in
 * the report's generated child. The rendering step only reads its tree and hands back a success or
 * failure value; a separate step on the calling thread writes that value into the tree. A session
 * request renders from a copy of the session's tree, then takes the session lock again to carry
 * the new states back. The inputs shared by the reports of one pass hold plain pointers to the
 * stop flag and the CPU pool, so both must outlive the pass.
 */
#include "regex_analysis/commands/report_generation.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "command_layer/prefs.hpp"
#include "regex_analysis/commands/render_copy.hpp"
#include "regex_analysis/commands/report_autosave.hpp"
#include "regex_analysis/model/log_watch.hpp"
#include "regex_analysis/reports/html_report.hpp"
#include "regex_analysis/reports/pdf_output.hpp"
#include "regex_analysis/reports/plain_report.hpp"
#include "regex_analysis/reports/report_files.hpp"
#include "regex_analysis/reports/report_page.hpp"
#include "regex_analysis/reports/report_stop.hpp"
#include "regex_analysis/reports/template_html.hpp"
#include "regex_analysis/reports/tree_report_data.hpp"
#include "util/cpu_pool.hpp"
#include "util/debug_log.hpp"
#include "util/path_display.hpp"
#include "util/run_parts.hpp"

namespace regex_analysis::commands {

namespace fs = std::filesystem;
using model::NodeKind;
using model::RegexNode;
using model::RegexTree;
using model::ReportGeneratedState;
using model::ReportOutputFormat;

namespace {

constexpr std::string_view kLogTarget = "wox_loomwright_lib::regex_analysis::commands";

// Whole milliseconds since `start`; 0 for a clock that went backwards.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  const auto d = std::chrono::steady_clock::now() - start;
  if (d.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// Without a `generated_id` the failure reaches the caller but leaves no trace in the tree, because
// the recording steps need the id of the node to write to.
ReportGenFailure failure(std::string error, std::optional<std::string> generated_id = std::nullopt) {
  return ReportGenFailure{std::move(error), std::move(generated_id)};
}

ReportGenFailure stopped_failure(std::optional<std::string> generated_id) {
  ReportGenFailure out{std::string(reports::kReportStopped), std::move(generated_id)};
  out.stopped = true;
  return out;
}

// The file of one format: the bytes it holds (with the PDF's warning), or
// the failure text.
std::expected<reports::PdfBytes, std::string> output_bytes(ReportOutputFormat format, const RegexTree& tree,
                                                           const std::string& template_html, const std::string& page,
                                                           const ReportGenInputs& in,
                                                           const reports::ReportTokenContext& ctx) {
  // Plain text is expanded from the template itself, HTML is the finished page as it stands, and
  // PDF gets both. Only the PDF renderer can supply a warning; the other two leave that slot
  // empty.
  switch (format) {
    case ReportOutputFormat::plainText:
      return reports::PdfBytes{
          reports::replace_report_tokens_plain(template_html, ctx, reports::TreeReportData(tree, in.markers)),
          std::nullopt};
    case ReportOutputFormat::html:
      return reports::PdfBytes{page, std::nullopt};
    case ReportOutputFormat::pdf: {
      // A missing renderer is an ordinary failure of this one report, so text and HTML reports
      // still work without it.
      if (!in.pdf) return std::unexpected(std::string(reports::kPdfUnavailable));
      return in.pdf->generated_report_pdf(reports::PdfReportRequest{template_html, page, tree, in.markers, ctx});
    }
  }
  return std::unexpected(std::string(reports::kPdfUnavailable));
}

// Each text must keep exactly one `{}`: it is chosen at run time, so the compiler cannot check it
// against its argument. A surplus placeholder would make fmt throw, and the report would then fail
// with the formatting error instead of the write error.
std::string_view write_failure_text(ReportOutputFormat format) {
  switch (format) {
    case ReportOutputFormat::plainText: return "Failed writing plain-text report: {}";
    case ReportOutputFormat::html: return "Failed writing HTML report: {}";
    case ReportOutputFormat::pdf: return "Failed writing PDF report: {}";
  }
  return "Failed writing PDF report: {}";
}

bool is_success(const ReportGenWorkerResult& r) { return std::holds_alternative<ReportGenSuccess>(r); }

// Finds the generated child again after an exception, when the worker's own local variables are
// gone. It gives no id in the cases where the worker could not have found one either: unknown
// node, wrong kind or no generated child.
std::optional<std::string> generated_child_id(const RegexTree& tree, const std::string& report_id) {
  const RegexNode* report = tree.node(report_id);
  if (report == nullptr || report->nodeKind != NodeKind::report) return std::nullopt;
  const RegexNode* generated = reports::first_child_of_kind(tree, *report, NodeKind::reportGenerated);
  if (generated == nullptr) return std::nullopt;
  return generated->id;
}

}  // namespace

std::expected<ReportLogSource, std::string> resolve_session_log_path(const std::string& session_id,
                                                                     session::SharedSessions& sessions,
                                                                     file_model::session::SessionRegistry& files) {
  std::string file_id;
  {
    // The file id is copied out inside this block because the session pointer may only be used
    // while the lock is held. Leaving the block releases the lock before the open-file registry is
    // locked.
    auto lock = sessions.lock_for_command();
    if (!lock) return std::unexpected(lock.error());
    const session::Session* s = (*lock)->get_session(session_id);
    if (!s) return std::unexpected(fmt::format("Session '{}' not found", session_id));
    file_id = s->fileId;
  }
  auto lock = files.lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  ReportLogSource out;
  // A file that is not open is no error: the result then has neither path nor reader, and a report
  // can still be made.
  if (auto* buffer = (*lock)->get(file_id)) {
    out.log_path = buffer->metadata().file_path;
    out.reader = buffer->private_reader();
  }
  return out;
}

ReportGenInputs make_report_inputs(const RegexTree& tree, std::string session_id, const ReportLogSource& log,
                                   std::optional<std::string> report_dir,
                                   std::shared_ptr<const reports::PdfOutput> pdf) {
  // The values follow the order in which the struct declares its fields, so a field inserted among
  // the first five must be inserted here too. `stop` and `cpu` stay null until the caller sets
  // them.
  ReportGenInputs in{std::move(session_id), log.log_path, std::move(report_dir), reports::markers_by_id(tree),
                     std::move(pdf)};
  // The reader is null when the session's source is not open, and it is passed on as null.
  reports::enrich_root_marker_text(in.markers, log.reader.get());
  return in;
}

std::string html_body_font_family() {
  const command_layer::prefs::Preferences p = command_layer::prefs::load_settings();
  if (p.data.is_object()) {
    auto it = p.data.find("reportDefaultFont");
    // The type test must come before `get_ref`, which throws on a value that is not a string. A
    // missing key, another type or another spelling such as "Mono" ends at the sans font.
    if (it != p.data.end() && it->is_string() && it->get_ref<const std::string&>() == "mono") {
      return std::string(reports::kMonoFontStack);
    }
  }
  return std::string(reports::kSansFontStack);
}

std::string report_clock_text() {
  // Seconds from 1601-01-01 to 1970-01-01.
  constexpr std::int64_t kEpochGap = 11'644'473'600;
  // One tick is 100 ns, so a second is 10,000,000 ticks. One second after the start of 1970 gives
  // 10,000,000 + 116,444,736,000,000,000, shown as `SystemTime { intervals: 116444736010000000 }`;
  // the doubled braces in the format print as single ones.
  const auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
  const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since_1970).count() / 100 +
                     kEpochGap * 10'000'000;
  return fmt::format("SystemTime {{ intervals: {} }}", ticks);
}

ReportGenSuccess written_report(const RegexTree& tree, const RegexNode& generated, const fs::path& file,
                                ReportOutputFormat format, std::string source_hash,
                                const std::optional<std::string>& log_path, const std::optional<std::string>& report_dir) {
  const std::string shown = util::path_display::display(file);
  // Starting from a copy of the previous state carries over the fields not assigned below, among
  // them the auto-save settings and the old auto-save warning.
  ReportGeneratedState state = generated.reportGenerated.value_or(ReportGeneratedState{});
  state.outputPath = shown;
  state.outputMime = std::string(reports::report_mime(format));
  state.outputFormat = format;
  // Cleared for the other formats, so a report switched from PDF to HTML does not go on pointing
  // at its old PDF.
  state.pdfPath = format == ReportOutputFormat::pdf ? std::optional<std::string>(shown) : std::nullopt;
  // The time is read after the file was written and before the copy.
  state.generatedAt = report_clock_text();
  state.sourceHash = std::move(source_hash);
  state.status = "generated";
  // Clears the text of an earlier failure. The worker may fill this field again with a PDF
  // warning, so `status`, not the presence of an error text, tells whether the report succeeded.
  state.error.reset();
  // Runs after the report file exists, since that file is handed over here. A problem with the
  // copy comes back as a warning beside the state and does not turn the report into a failure.
  AutosaveOutcome saved = try_report_autosave(tree, generated.id, log_path, report_dir, file);
  state.autosavePath = saved.path;
  return ReportGenSuccess{generated.id, std::move(state), std::move(saved.warning)};
}

namespace {

// The checks run from the report node down to its children so that a failure carries the generated
// child's id as soon as one is known. The node pointers point into `tree`, which must not change
// while this runs.
ReportGenWorkerResult report_worker(const RegexTree& tree, const std::string& report_id, const ReportGenInputs& in) {
  const RegexNode* report = tree.node(report_id);
  if (report == nullptr) return failure(fmt::format("Report node '{}' not found", report_id));
  if (report->nodeKind != NodeKind::report) return failure("Target node is not a report node");
  const RegexNode* tmpl = reports::first_child_of_kind(tree, *report, NodeKind::reportTemplate);
  const RegexNode* generated = reports::first_child_of_kind(tree, *report, NodeKind::reportGenerated);
  if (tmpl == nullptr) {
    return failure("Report template node missing",
                   generated ? std::optional<std::string>(generated->id) : std::nullopt);
  }
  if (generated == nullptr) return failure("Report generated node missing");
  const std::string& gen_id = generated->id;
  // Created before any rendering and checked just before the write, so that it spans the whole
  // render.
  const model::LogWatch watch(tree);

  // A template without a document counts as one empty paragraph and gives a blank report, not a
  // failure.
  const std::string template_html = reports::template_doc_to_html(tmpl->reportTemplateDoc.value_or("<p></p>"));
  reports::ReportTokenContext ctx = reports::build_report_token_context(reports::token_source_of(tree, in.log_path));
  // Must be set before the token expansion below, which receives the flag only through this
  // context.
  ctx.stop = in.stop;
  const std::string expanded = reports::replace_report_tokens(template_html, tree, in.markers, ctx);
  // Graph tokens are replaced in the text that already went through the ordinary token expansion,
  // so the order of these two steps matters.
  const std::string body = reports::replace_graph_tokens_plain(expanded, reports::TreeReportData(tree, in.markers));
  const std::string page = reports::report_page(html_body_font_family(), body, reports::PageKind::Generated);
  // The hash covers the HTML page whatever the output format. That is why the page is built even
  // for a plain-text report, which does not contain it.
  const std::string hash = reports::md5_hex(page);

  // A report with no chosen format becomes a PDF.
  const ReportOutputFormat format = report->reportOutputFormat.value_or(ReportOutputFormat::pdf);
  auto made = reports::report_output_file(in.session_id, report_id, format);
  if (!made) return failure(fmt::format("Failed creating report output dir: {}", made.error()), gen_id);
  const fs::path& file = *made;

  if (reports::report_stopped(in.stop)) return stopped_failure(gen_id);
  auto bytes = output_bytes(format, tree, template_html, page, in, ctx);
  // Nothing is written once the flag is set, however far the render came.
  if (reports::report_stopped(in.stop)) return stopped_failure(gen_id);
  // Looked at only after the stop flag: a render that was stopped and came back with an error is
  // reported as stopped, not with the renderer's message.
  if (!bytes) return failure(std::move(bytes.error()), gen_id);
  // If the check fails, the rendered bytes are dropped and the output file is not written.
  if (auto unchanged = watch.check(); !unchanged) return failure(std::move(unchanged.error()), gen_id);
  if (auto w = util::atomic_fs::write_file(file, bytes->bytes, reports::kReportFile); !w) {
    return failure(fmt::format(fmt::runtime(write_failure_text(format)), w.error().reason), gen_id);
  }

  ReportGenSuccess done = written_report(tree, *generated, file, format, hash, in.log_path, in.report_dir);
  // The state's warning slot: what the PDF could not show as it should.
  done.state.error = std::move(bytes->warning);
  return done;
}

}  // namespace

ReportGenWorkerResult generate_report_worker(const RegexTree& tree, const std::string& report_id,
                                             const ReportGenInputs& in) {
  // A report that runs out of memory, or past the expansion bound, fails
  // alone: its failure is recorded like any other.
  try {
    // `std::bad_alloc` must be caught before its base class `std::exception`, or its own message
    // would be lost. The pass over several reports relies on getting a value back here: a thrown
    // exception would end the one-by-one loop early, and in the pooled pass it would leave an
    // outcome slot empty.
    return report_worker(tree, report_id, in);
  } catch (const std::bad_alloc&) {
    return failure("Report generation ran out of memory", generated_child_id(tree, report_id));
  } catch (const std::exception& e) {
    return failure(fmt::format("Report generation failed: {}", e.what()), generated_child_id(tree, report_id));
  }
}

void update_report_generated_state(RegexTree& tree, const std::string& id,
                                   const std::optional<std::string>& output_path,
                                   std::optional<std::string> output_mime, std::optional<std::string> source_hash,
                                   std::optional<std::string> error) {
  RegexNode* node = tree.node(id);
  // An unknown id is ignored without a sign to the caller.
  if (node == nullptr) return;
  const ReportGeneratedState old = node->reportGenerated.value_or(ReportGeneratedState{});
  // Built afresh instead of editing the old state, so whatever is not copied or set below, such as
  // the PDF path and output format, falls back to its default. A field that should survive a
  // failure has to be added to the copies from `old`.
  ReportGeneratedState s;
  s.autoSavePathPattern = old.autoSavePathPattern;
  s.autoSaveEnabled = old.autoSaveEnabled;
  s.autosavePath = old.autosavePath;
  s.autosaveWarn = old.autosaveWarn;
  s.outputPath = output_path;
  s.outputMime = std::move(output_mime);
  s.sourceHash = std::move(source_hash);
  s.error = std::move(error);
  s.status = "error";
  s.generatedAt = report_clock_text();
  node->reportGenerated = std::move(s);
}

void apply_report_gen_result(RegexTree& tree, ReportGenWorkerResult result, bool print_autosave_warn) {
  // A failure without a generated child's id is dropped here; the caller can see it only in its
  // own count of failures.
  if (auto* f = std::get_if<ReportGenFailure>(&result)) {
    if (f->generated_id) {
      update_report_generated_state(tree, *f->generated_id, std::nullopt, std::nullopt, std::nullopt,
                                    std::move(f->error));
    }
    return;
  }
  auto& ok = std::get<ReportGenSuccess>(result);
  // Copied, not moved, because the warning is still needed for printing below. A run without a
  // warning also clears the one stored earlier.
  ok.state.autosaveWarn = ok.autosave_warn;
  if (RegexNode* node = tree.node(ok.generated_id)) node->reportGenerated = std::move(ok.state);
  if (print_autosave_warn && ok.autosave_warn) std::fprintf(stderr, "[report-autosave] %s\n", ok.autosave_warn->c_str());
}

std::expected<std::optional<std::string>, std::string> generate_report_internal(RegexTree& tree,
                                                                                const std::string& report_id,
                                                                                const ReportGenInputs& in) {
  ReportGenWorkerResult result = generate_report_worker(tree, report_id, in);
  if (auto* f = std::get_if<ReportGenFailure>(&result)) {
    if (f->generated_id) {
      // The text is copied here because the return below still needs it.
      update_report_generated_state(tree, *f->generated_id, std::nullopt, std::nullopt, std::nullopt, f->error);
    }
    return std::unexpected(std::move(f->error));
  }
  auto& ok = std::get<ReportGenSuccess>(result);
  // The generated child keeps its earlier auto-save warning on this road;
  // the new one is the answer.
  if (RegexNode* node = tree.node(ok.generated_id)) node->reportGenerated = std::move(ok.state);
  // `ok` is a reference into `result`, so the move has to be written out to avoid a copy. An empty
  // optional here means success without a warning, while failures travel in the error side of the
  // `expected`.
  return std::move(ok.autosave_warn);
}

std::vector<std::string> reports_to_generate(const RegexTree& tree) {
  std::vector<std::string> ids;
  // Only direct children of the root are considered, so a report nested deeper is left out. A
  // missing root gives an empty list.
  if (const RegexNode* root = tree.node(tree.rootId)) {
    for (const auto& id : root->children) {
      const RegexNode* n = tree.node(id);
      if (n != nullptr && n->nodeKind == NodeKind::report && n->enabled) ids.push_back(id);
    }
  }
  return ids;
}

std::expected<std::optional<std::string>, std::string> generate_session_reports(
    session::SharedSessions& sessions, SpillFileLedger& ledger, RenderStops& stops, const ReportLogSource& log,
    std::shared_ptr<const reports::PdfOutput> pdf, const SessionReportRequest& request) {
  // Watched before the copy is taken: a removal after the copy stops it.
  const CancelFlag stop = request.stop ? request.stop : new_stop_flag();
  std::vector<std::string> watched;
  // With no report named, the list stays empty and the watch is for the session alone.
  if (request.report_id) watched.push_back(*request.report_id);
  // Kept in a named variable so that the watch lasts until this function returns, past the final
  // look at the flag.
  const RenderStops::Watch watch = stops.watch(request.session_id, std::move(watched), stop);
  auto copy = copy_for_render(sessions, ledger, request.session_id);
  if (!copy) return std::unexpected(copy.error());
  ReportGenInputs in = make_report_inputs(copy->tree, request.session_id, log, request.report_dir, std::move(pdf));
  // A borrowed pointer: the local `stop` keeps the flag alive until every report of this call is
  // done.
  in.stop = stop.get();
  in.cpu = request.cpu;
  // This starting value, success without a warning, is also the final answer when all reports are
  // made; failures of single reports then show only in their recorded states.
  std::expected<std::optional<std::string>, std::string> answer{std::nullopt};
  std::vector<std::string> made;
  if (request.report_id) {
    // A report asked for by id is rendered even when it is disabled, since only the list for a
    // full pass looks at `enabled`.
    answer = generate_report_internal(copy->tree, *request.report_id, in);
    made.push_back(*request.report_id);
  } else {
    // Taken before the pass changes the copy. The pass alters only generated states, so it works
    // through the same ids that are listed here for the transfer.
    made = reports_to_generate(copy->tree);
    generate_all_reports_internal(copy->tree, in, request.parallel, request.max_workers);
  }
  auto lock = sessions.lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  // The session is looked up anew because no lock was held during the render and it may have been
  // removed meanwhile.
  session::Session* s = (*lock)->get_session(request.session_id);
  if (s == nullptr) return std::unexpected(fmt::format("Session '{}' not found", request.session_id));
  // Tested under the lock and before the transfer, so a stopped render leaves the session's states
  // alone, even if failures were already recorded in the copy. A file finished before the flag was
  // set may still be on disk.
  if (stop->load()) {
    if (request.report_id && s->tree.node(*request.report_id) == nullptr)
      return std::unexpected(fmt::format("Report node '{}' not found", *request.report_id));
    return std::unexpected(std::string(reports::kReportStopped));
  }
  // A session that analyses another file now keeps its state: the outcome
  // describes the file it had.
  if (s->fileId == copy->fileId) install_generated_states(copy->tree, s->tree, made);
  // A failed report comes this way too: its error state has been offered to the session's tree
  // before the error text is returned.
  return answer;
}

std::pair<std::uint64_t, std::uint64_t> generate_all_reports_internal(RegexTree& tree, const ReportGenInputs& in,
                                                                       bool parallel, std::uint64_t max_workers) {
  const std::vector<std::string> ids = reports_to_generate(tree);
  if (ids.empty()) return {0, 0};

  std::uint64_t workers = max_workers;
  if (workers == 0) workers = util::thread_pool::processor_count();
  // No more threads than reports: with `max_workers` 0, 8 processors and 3 reports this is 3; with
  // `max_workers` 2 and 5 reports it is 2. A result below 2, a missing pool or `parallel` off
  // leads to the one-by-one loop.
  const std::uint64_t threads = std::min<std::uint64_t>(workers, ids.size());
  const bool use_pool = parallel && threads >= 2 && in.cpu;
  util::debug_log::debug(kLogTarget, "[RA][reports] generating {} report(s) session='{}' parallel={} workers={}",
                         ids.size(), in.session_id, use_pool, threads);
  std::uint64_t generated = 0;
  std::uint64_t failed = 0;
  // The counters are plain integers, so this may be called only on the calling thread, not from
  // inside `work`.
  auto count = [&](const ReportGenWorkerResult& r) { is_success(r) ? ++generated : ++failed; };

  if (!use_pool) {
    for (const auto& id : ids) {
      const auto started = std::chrono::steady_clock::now();
      ReportGenWorkerResult r = generate_report_worker(tree, id, in);
      // Read before `r` is moved into the tree below.
      const bool ok = is_success(r);
      util::debug_log::debug(kLogTarget, "[RA][reports] report='{}' ok={} failed={} elapsedMs={}", id, ok, !ok,
                             elapsed_ms(started));
      count(r);
      // Recorded before the next report starts, so later reports read a tree that already holds
      // this outcome. In the pooled pass the workers all see the tree as it was before the pass.
      apply_report_gen_result(tree, std::move(r), true);
    }
    return {generated, failed};
  }

  // The workers only read the tree; each takes the next report and writes a
  // debug record around it.
  std::vector<std::optional<ReportGenWorkerResult>> outcomes(ids.size());
  // Each `fetch_add` hands out an index once, so every slot of `outcomes` has a single writer and
  // needs no lock. Each part stops on its first index past the end: 5 reports on 2 threads leave
  // the counter at 7.
  std::atomic<std::size_t> next{0};
  const RegexTree& shared = tree;
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < ids.size();) {
      const auto started = std::chrono::steady_clock::now();
      util::debug_log::debug(kLogTarget, "[RA][reports] starting report='{}' thread={}", ids[i],
                             std::this_thread::get_id());
      outcomes[i] = generate_report_worker(shared, ids[i], in);
      const bool ok = is_success(*outcomes[i]);
      util::debug_log::debug(kLogTarget, "[RA][reports] done report='{}' ok={} failed={} elapsedMs={} thread={}",
                             ids[i], ok, !ok, elapsed_ms(started), std::this_thread::get_id());
    }
  };
  // As many parts as threads, on the CPU pool and the caller's thread.
  util::thread_pool::parallel_for(*in.cpu, threads, [&](std::size_t) { work(); });
  // Runs after all parts have finished, so the tree changes on one thread and in report order,
  // whichever report was done first. Every slot must be filled by now, as it is read without a
  // test, and counting comes before the move that empties it.
  for (auto& o : outcomes) {
    count(*o);
    apply_report_gen_result(tree, std::move(*o), true);
  }
  return {generated, failed};
}

}  // namespace regex_analysis::commands
