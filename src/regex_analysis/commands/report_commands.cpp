// Report commands: add a report, read and write its template document and
// output format, read its generated state and set its auto-save, generate
// one report or all of a session, and the interface's two-step road (the
// body without charts, then the finished body written as the report).
#include <filesystem>

#include "regex_analysis/commands/command_frame.hpp"
#include "regex_analysis/commands/register.hpp"
#include "regex_analysis/commands/render_copy.hpp"
#include "regex_analysis/commands/report_autosave.hpp"
#include "regex_analysis/commands/report_generation.hpp"
#include "regex_analysis/formats/enum_names.hpp"
#include "regex_analysis/formats/record_json.hpp"
#include "regex_analysis/reports/html_report.hpp"
#include "regex_analysis/reports/pdf_output.hpp"
#include "regex_analysis/reports/plain_text.hpp"
#include "regex_analysis/reports/report_files.hpp"
#include "regex_analysis/reports/report_page.hpp"
#include "regex_analysis/reports/template_html.hpp"
#include "regex_analysis/reports/tree_report_data.hpp"

namespace regex_analysis::commands {

namespace {

namespace fs = std::filesystem;
using model::NodeKind;
using model::ReportOutputFormat;

file_model::session::SessionRegistry& files_of(CommandContext& ctx) {
  return ctx.state.get<file_model::session::SessionRegistry>();
}

Reply add_report(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto name, args.optional_or<std::string>("name", "Report"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    // New reports go directly under the tree's root, and the reply is the new node's id.
    SABLEMOOR_TRY(auto id, s.tree.add_report(s.tree.rootId, name));
    return Json(std::move(id));
  });
}

Reply get_template_doc(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    SABLEMOOR_TRY(auto doc, s.tree.get_template_doc(nodeId));
    return Json(std::move(doc));
  });
}

Reply set_template_doc(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  SABLEMOOR_TRY(auto doc, args.required<std::string>("doc"));
  return with_session(ctx, sessionId,
                      [&](Session& s) -> Reply { return null_or(s.tree.set_template_doc(nodeId, std::move(doc))); });
}

Reply set_report_output_format(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto reportNodeId, args.required<std::string>("reportNodeId"));
  SABLEMOOR_TRY(auto format, args.required<ReportOutputFormat>("outputFormat"));
  return with_session(ctx, sessionId,
                      [&](Session& s) -> Reply { return null_or(s.tree.set_report_output_format(reportNodeId, format)); });
}

Reply get_generated_report(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  return with_node(ctx, sessionId, nodeId, [&](model::RegexNode& n) -> Reply {
    // A node without generated state is a normal answer, null, and not an error.
    if (!n.reportGenerated) return Json(nullptr);
    return formats::to_json(*n.reportGenerated);
  });
}

// Takes the id of the generated child, where the generating commands take that of the report
// itself.
Reply set_generated_auto_save(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto generatedNodeId, args.required<std::string>("generatedNodeId"));
  SABLEMOOR_TRY(auto enabled, args.required<bool>("enabled"));
  SABLEMOOR_TRY(auto pathPattern, args.required<std::string>("pathPattern"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    return null_or(s.tree.set_generated_auto_save(generatedNodeId, enabled, std::move(pathPattern)));
  });
}

Reply generate_reports(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto reportDir, args.optional<std::string>("reportAutosaveBaseDir"));
  SABLEMOOR_TRY(auto parallel, args.optional_or<bool>("parallelEnabled", true));
  SABLEMOOR_TRY(auto maxWorkers, args.optional_or<std::uint64_t>("maxParallelWorkers", 0));
  SABLEMOOR_TRY(auto log, resolve_session_log_path(sessionId, sessions_of(ctx), files_of(ctx)));
  // No report id in the request means all reports of the session.
  SessionReportRequest request{sessionId, std::nullopt, std::move(reportDir), parallel, maxWorkers};
  request.cpu = ctx.cpu.get();
  SABLEMOOR_TRY(auto none, generate_session_reports(sessions_of(ctx), spill_ledger_of(ctx.state), render_stops_of(ctx.state), log,
                                                    pdf_output_of(ctx.state), request));
  (void)none;
  // Answers null on success even if the call gave a value; only a failure reaches the caller as
  // text. The single-report command below does hand its warning on.
  return Json(nullptr);
}

Reply generate_report(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto reportNodeId, args.required<std::string>("reportNodeId"));
  SABLEMOOR_TRY(auto reportDir, args.optional<std::string>("reportAutosaveBaseDir"));
  SABLEMOOR_TRY(auto log, resolve_session_log_path(sessionId, sessions_of(ctx), files_of(ctx)));
  // The parallel settings are left at the request's defaults, since one report is named.
  SessionReportRequest request{sessionId, reportNodeId, std::move(reportDir)};
  request.cpu = ctx.cpu.get();
  SABLEMOOR_TRY(auto warning, generate_session_reports(sessions_of(ctx), spill_ledger_of(ctx.state), render_stops_of(ctx.state), log,
                                                       pdf_output_of(ctx.state), request));
  // A warning is a successful reply carrying text; a failed generation has already returned as an
  // error above.
  return warning ? Json(std::move(*warning)) : Json(nullptr);
}

// First step of the two-step road. It works on a copy of the tree and writes nothing back, so the
// caller can draw the charts and pass the finished body to finalize_report. Calling it again
// leaves the session unchanged.
Reply get_report_partial_html(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto reportNodeId, args.required<std::string>("reportNodeId"));
  SABLEMOOR_TRY(auto log, resolve_session_log_path(sessionId, sessions_of(ctx), files_of(ctx)));
  SABLEMOOR_TRY(auto copy, copy_for_render(sessions_of(ctx), spill_ledger_of(ctx.state), sessionId));
  const model::RegexTree& tree = copy.tree;
  // Made before the markers are expanded and checked once they have been, so that the whole
  // expansion lies between the two. If the check fails, the expanded text is dropped and the error
  // is returned.
  const model::LogWatch watch(tree);
  const model::RegexNode* report = tree.node(reportNodeId);
  if (report == nullptr) return std::unexpected(std::string("Report node not found"));
  if (report->nodeKind != NodeKind::report) return std::unexpected(std::string("Target node is not a report node"));
  // An unset format counts as PDF, here and in finalize_report; the two must agree, because the
  // caller is told the format in this reply.
  const ReportOutputFormat format = report->reportOutputFormat.value_or(ReportOutputFormat::pdf);
  const model::RegexNode* tmpl = reports::first_child_of_kind(tree, *report, NodeKind::reportTemplate);
  if (tmpl == nullptr) return std::unexpected(std::string("Report template node missing"));
  // A template node without a document gives an empty paragraph, whereas a report without a
  // template node is an error.
  const std::string html = reports::template_doc_to_html(tmpl->reportTemplateDoc.value_or("<p></p>"));
  const ReportGenInputs in = make_report_inputs(tree, sessionId, log, std::nullopt, pdf_output_of(ctx.state));
  const auto tokens = reports::build_report_token_context(reports::token_source_of(tree, in.log_path));
  std::string expanded = reports::replace_report_tokens(html, tree, in.markers, tokens);
  if (auto unchanged = watch.check(); !unchanged) return std::unexpected(unchanged.error());
  Json ids = Json::array();
  // The ids are taken from the expanded text, the same text the caller receives, so they match the
  // placeholders it has to fill.
  for (auto& id : reports::extract_graph_node_ids(expanded)) ids.push_back(std::move(id));
  Json out = Json::object();
  out["html"] = std::move(expanded);
  out["graphNodeIds"] = std::move(ids);
  out["outputFormat"] = std::string(formats::name(format));
  return out;
}

// The file written and the PDF's warning.
struct FinalReport {
  fs::path file;
  std::optional<std::string> warning;
};

// The finished body written in the report's format; answers the file's
// path or the failure text.
std::expected<FinalReport, std::string> write_final_report(const std::string& sessionId, const std::string& reportId,
                                                       ReportOutputFormat format, const std::string& page,
                                                       const std::string& finalHtml, const reports::PdfOutput* pdf) {
  // The name `made` is used again for the PDF in the switch below. `file` is bound to this outer
  // result first and stays valid through the function.
  auto made = reports::report_output_file(sessionId, reportId, format);
  if (!made) return std::unexpected(fmt::format("Failed creating report output dir: {}", made.error()));
  const fs::path& file = *made;
  std::string bytes;
  std::optional<std::string> warning;
  std::string_view failed_text;
  switch (format) {
    case ReportOutputFormat::plainText:
      // Text is taken from the bare body and not from `page`, so nothing that the page wrapper
      // adds ends up in the report.
      bytes = reports::strip_html_to_text(finalHtml);
      failed_text = "Failed writing text report: {}";
      break;
    case ReportOutputFormat::html:
      bytes = page;
      failed_text = "Failed writing HTML report: {}";
      break;
    case ReportOutputFormat::pdf: {
      // A missing PDF renderer matters only for this format; text and HTML reports are written
      // without one.
      if (!pdf) return std::unexpected(std::string(reports::kPdfUnavailable));
      SABLEMOOR_TRY(auto made, pdf->page_pdf(page));
      bytes = std::move(made.bytes);
      warning = std::move(made.warning);
      failed_text = "Failed writing PDF: {}";
      break;
    }
  }
  if (auto w = util::atomic_fs::write_file(file, bytes, reports::kReportFile); !w) {
    // The message is chosen at run time in the switch, so fmt cannot check it at compile time.
    // Each of the texts must keep exactly one placeholder for the reason.
    return std::unexpected(fmt::format(fmt::runtime(failed_text), w.error().reason));
  }
  return FinalReport{file, std::move(warning)};
}

// Second step of the two-step road: writes the body the caller finished, then records the outcome
// in the session. The session is read under a lock, the file is written without one, and a second
// lock is taken to install the result. Session and node may change in between, so both are looked
// up again at the end.
Reply finalize_report(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto reportNodeId, args.required<std::string>("reportNodeId"));
  SABLEMOOR_TRY(auto finalHtml, args.required<std::string>("finalHtml"));
  SABLEMOOR_TRY(auto reportDir, args.optional<std::string>("reportAutosaveBaseDir"));
  SABLEMOOR_TRY(auto log, resolve_session_log_path(sessionId, sessions_of(ctx), files_of(ctx)));
  // The file is written from a copy without the lock; its outcome is put
  // into the session's tree afterwards.
  SABLEMOOR_TRY(auto copy, copy_for_render(sessions_of(ctx), spill_ledger_of(ctx.state), sessionId));
  model::RegexTree& tree = copy.tree;
  const model::RegexNode* report = tree.node(reportNodeId);
  const model::RegexNode* generated =
      report ? reports::first_child_of_kind(tree, *report, NodeKind::reportGenerated) : nullptr;
  // An unknown report id and a report without a generated child give the same message, since the
  // lookup above yields null for both.
  if (generated == nullptr) return std::unexpected(std::string("Report generated node missing"));
  // Copied so that both failure paths, including the handler after the try block, can name the
  // node without going through the pointer.
  const std::string genId = generated->id;
  const ReportOutputFormat format = report->reportOutputFormat.value_or(ReportOutputFormat::pdf);
  // Holds three outcomes: an error text for a failed report, a text for a report written with an
  // auto-save warning, and an empty optional for one written without.
  std::expected<std::optional<std::string>, std::string> answer{std::nullopt};
  try {
    // The page is built for plain text too, although it is not what gets written then, because its
    // MD5 is stored with the result for every format.
    const std::string page = reports::report_page(html_body_font_family(), finalHtml, reports::PageKind::Interactive);
    auto file = write_final_report(sessionId, reportNodeId, format, page, finalHtml, pdf_output_of(ctx.state).get());
    if (!file) {
      // A failure is recorded on the copy as well and installed below like a success, so the
      // session's generated node shows what went wrong.
      apply_report_gen_result(tree, ReportGenFailure{file.error(), genId}, false);
      answer = std::unexpected(file.error());
    } else {
      ReportGenSuccess done =
          written_report(tree, *generated, file->file, format, reports::md5_hex(page), log.log_path, reportDir);
      // The two warnings take different roads: the PDF's is kept in the node's state, the
      // auto-save's becomes the reply. The reply must be copied out before `done` is moved into
      // the tree.
      done.state.error = std::move(file->warning);
      answer = done.autosave_warn;
      apply_report_gen_result(tree, std::move(done), false);
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory while rendering becomes an ordinary failure of this report, recorded
    // like the others.
    answer = std::unexpected(std::string("Report generation ran out of memory"));
    apply_report_gen_result(tree, ReportGenFailure{answer.error(), genId}, false);
  }
  {
    // If the lock fails or the session has gone, that error replaces the report's own outcome, and
    // nothing is installed, though the file may already be on disk.
    auto lock = sessions_of(ctx).lock_for_command();
    if (!lock) return std::unexpected(lock.error());
    Session* s = (*lock)->get_session(sessionId);
    if (s == nullptr) return std::unexpected(session_not_found(sessionId));
    // If the session has come to name another file since the copy was taken, the state belongs to
    // the old one and is not installed. Otherwise the auto-save settings now in the session win
    // over those in the copy.
    if (s->fileId == copy.fileId) install_generated_states(tree, s->tree, {reportNodeId});
  }
  // Answered only after the install, so that a failed report is also recorded in the session.
  if (!answer) return std::unexpected(answer.error());
  return *answer ? Json(std::move(**answer)) : Json(nullptr);
}

}  // namespace

// Commands that only read or set something in the session's tree are Sync; those that copy the
// tree and expand or render reports are Async. A new command that renders belongs with the second
// kind.
void register_report_commands(command_layer::CommandRegistry& r) {
  using command_layer::Mode;
  r.add("ra_set_report_output_format", Mode::Sync, set_report_output_format);
  r.add("ra_get_generated_report", Mode::Sync, get_generated_report);
  r.add("ra_set_generated_auto_save", Mode::Sync, set_generated_auto_save);
  r.add("ra_generate_reports", Mode::Async, generate_reports);
  r.add("ra_generate_report", Mode::Async, generate_report);
  r.add("ra_set_template_doc", Mode::Sync, set_template_doc);
  r.add("ra_get_template_doc", Mode::Sync, get_template_doc);
  r.add("ra_add_report", Mode::Sync, add_report);
  r.add("ra_finalize_report", Mode::Async, finalize_report);
  r.add("ra_get_report_partial_html", Mode::Async, get_report_partial_html);
}

}  // namespace regex_analysis::commands
