/*
 * Stores page settings on a report node, checks and imports font files, and renders a report's PDF
 * from the editor's document. Rendering has two phases: the file is drawn and written from a copy
 * of the session's tree, then the registry's lock is taken and the outcome is recorded on the live
 * tree. The generated node's id, the output path and a warning pass between the phases, since the
 * copy is gone by then. Stored page settings reach the rendering through the copied report node.
 */
#include "regex_analysis/commands/report_pdf_commands.hpp"

#include <map>
#include <system_error>

#include <fmt/format.h>

#include "command_layer/prefs.hpp"
#include "file_model/session.hpp"
#include "pdf/font_sets.hpp"
#include "pdf/fonts.hpp"
#include "pdf/lexical_pdf.hpp"
#include "pdf/pdf_config.hpp"
#include "pdf/report_pdf_builder.hpp"
#include "regex_analysis/commands/command_frame.hpp"
#include "regex_analysis/commands/render_copy.hpp"
#include "regex_analysis/commands/report_autosave.hpp"
#include "regex_analysis/commands/report_generation.hpp"
#include "regex_analysis/reports/expansion_bound.hpp"
#include "regex_analysis/reports/report_stop.hpp"
#include "regex_analysis/reports/report_files.hpp"
#include "regex_analysis/reports/tree_report_data.hpp"
#include "regex_analysis/reports/token_context.hpp"
#include "util/atomic_fs.hpp"
#include "util/file_extension.hpp"
#include "util/os_error.hpp"
#include "util/path_display.hpp"
#include "util/text.hpp"

namespace {

using ChartImages = std::map<std::string, std::string, std::less<>>;

// Chart node id to picture data URL; every value must be a string.
std::expected<ChartImages, std::string> read_chart_images(const util::json::Json& v) {
  if (!v.is_object()) return std::unexpected(util::json::invalid_type(v, "a map"));
  ChartImages images;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!it.value().is_string()) return std::unexpected(util::json::invalid_type(it.value(), "a string"));
    images.emplace(it.key(), it.value().get<std::string>());
  }
  return images;
}

}  // namespace

// These specializations stand at global scope ahead of the handlers, because C++ wants them
// declared before the first use that would instantiate the general template, here the args calls
// for the configuration and the pictures.
template <>
struct util::json::Decode<pdf_builder::PdfConfig> : util::json::DecodeWith<pdf_builder::read_pdf_config> {};
template <>
struct util::json::Decode<ChartImages> : util::json::DecodeWith<read_chart_images> {};

namespace regex_analysis::commands {

namespace fs = std::filesystem;
using command_layer::Mode;

namespace {

Reply set_report_pdf_settings(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto reportNodeId, args.required<std::string>("reportNodeId"));
  SABLEMOOR_TRY(auto pageSize, args.optional<std::string>("pdfPageSize"));
  SABLEMOOR_TRY(auto top, args.optional<std::uint8_t>("pdfMarginTopMm"));
  SABLEMOOR_TRY(auto right, args.optional<std::uint8_t>("pdfMarginRightMm"));
  SABLEMOOR_TRY(auto bottom, args.optional<std::uint8_t>("pdfMarginBottomMm"));
  SABLEMOOR_TRY(auto left, args.optional<std::uint8_t>("pdfMarginLeftMm"));
  SABLEMOOR_TRY(auto spacing, args.optional<double>("pdfLineSpacing"));
  // The six values are replaced together: an argument left out empties its field, so a call with
  // only pdfPageSize also drops stored margins and spacing.
  return with_node(ctx, sessionId, reportNodeId, [&](model::RegexNode& node) -> Reply {
    node.pdfPageSize = pageSize;
    node.pdfMarginTopMm = top;
    node.pdfMarginRightMm = right;
    node.pdfMarginBottomMm = bottom;
    node.pdfMarginLeftMm = left;
    node.pdfLineSpacing = spacing;
    return Json(nullptr);
  });
}

Reply validate_report_font(const Args& args, CommandContext&) {
  SABLEMOOR_TRY(auto path, args.required<std::string>("path"));
  return null_or(pdf_builder::validate_font_file(path));
}

Reply import_report_font_command(const Args& args, CommandContext&) {
  SABLEMOOR_TRY(auto path, args.required<std::string>("path"));
  // The bytes checked are the bytes copied: the file is read once.
  SABLEMOOR_TRY(auto bytes, pdf_builder::read_font_file(path));
  // Checked before the preferences folder is looked up, so a rejected font leaves no folder or
  // copy behind.
  if (auto valid = pdf_builder::validate_font_bytes(bytes, path); !valid) return std::unexpected(valid.error());
  auto prefs = command_layer::prefs::prefs_dir();
  if (!prefs) return std::unexpected(prefs.error());
  auto copied = import_report_font(path, bytes, *prefs);
  if (!copied) return std::unexpected(copied.error());
  return Json(*copied);
}

// The page settings stored on the report node replace the interface's.
pdf_builder::PdfConfig effective_config(pdf_builder::PdfConfig c, const model::RegexNode& report) {
  // Presence decides, not value: a stored margin of 0 replaces a configured 20, while an empty
  // field keeps the 20.
  if (report.pdfPageSize) c.pageSize = *report.pdfPageSize;
  if (report.pdfMarginTopMm) c.marginTopMm = *report.pdfMarginTopMm;
  if (report.pdfMarginRightMm) c.marginRightMm = *report.pdfMarginRightMm;
  if (report.pdfMarginBottomMm) c.marginBottomMm = *report.pdfMarginBottomMm;
  if (report.pdfMarginLeftMm) c.marginLeftMm = *report.pdfMarginLeftMm;
  if (report.pdfLineSpacing) c.lineSpacing = *report.pdfLineSpacing;
  return c;
}

// Parses the editor's JSON, opens a builder and draws the blocks under root.children into it in
// document order, ending at the first that fails. Failures come back as text; ReportTooLarge and
// std::bad_alloc are left to the caller to catch.
std::expected<reports::PdfBytes, std::string> render_editor_pdf(const std::string& editorStateJson,
                                                          const pdf_builder::PdfConfig& config,
                                                          const pdf::lexical::RenderContext& rc,
                                                          const std::optional<fs::path>& bundle,
                                                          pdf_builder::FontSets& fonts) {
  auto doc = util::json::parse(editorStateJson);
  if (!doc) return std::unexpected(fmt::format("EditorState JSON parse: {}", doc.error()));
  auto builder = pdf_builder::ReportPdfBuilder::try_new_with_config(config, bundle, fonts);
  if (!builder) return std::unexpected(fmt::format("ReportPdfBuilder: {}", builder.error()));
  builder->stop_when(rc.tokens.stop);
  const auto& root = doc->root();
  const util::json::Json* children = nullptr;
  // Each level is checked for its type before it is searched. An empty children array passes and
  // draws no blocks; {"root":{}} leaves the pointer null and ends in the error below. The pointer
  // leads into doc, which has to outlive the loop.
  if (root.is_object()) {
    auto r = root.find("root");
    if (r != root.end() && r->is_object()) {
      auto c = r->find("children");
      if (c != r->end() && c->is_array()) children = &*c;
    }
  }
  if (!children) return std::unexpected(std::string("EditorState missing root.children"));
  for (const auto& block : *children)
    if (auto r = pdf::lexical::render_top_level_node(*builder, block, rc); !r) return std::unexpected(r.error());
  return std::move(*builder).finish_noting();
}

Reply generate_pdf_from_editor_state(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto reportNodeId, args.required<std::string>("reportNodeId"));
  SABLEMOOR_TRY(auto editorStateJson, args.required<std::string>("editorStateJson"));
  SABLEMOOR_TRY(auto images, args.required<ChartImages>("graphSvgs"));
  SABLEMOOR_TRY(auto pdfConfig, args.optional<pdf_builder::PdfConfig>("pdfConfig"));
  SABLEMOOR_TRY(auto autosaveBase, args.optional<std::string>("reportAutosaveBaseDir"));

  auto log = resolve_session_log_path(sessionId, sessions_of(ctx), ctx.state.get<file_model::session::SessionRegistry>());
  if (!log) return std::unexpected(log.error());

  // The PDF is rendered from a copy of the tree without the registry's lock,
  // and stops when the session is removed or the report deleted meanwhile.
  std::string generatedId;
  fs::path output;
  std::optional<std::string> warning;
  const CancelFlag stop = new_stop_flag();
  {
    // The watch starts before the copy is made, so a removal during the copying is not missed, and
    // it lasts until the file has been written.
    const RenderStops::Watch watch = render_stops_of(ctx.state).watch(sessionId, {reportNodeId}, stop);
    auto copy = copy_for_render(sessions_of(ctx), spill_ledger_of(ctx.state), sessionId);
    if (!copy) return std::unexpected(copy.error());
    const model::RegexTree& tree = copy->tree;
    // Set up before rendering and checked after it: a PDF built while the log changed is not
    // written.
    const model::LogWatch log_watch(tree);
    const model::RegexNode* report = tree.node(reportNodeId);
    if (!report) return std::unexpected(fmt::format("Report node '{}' not found", reportNodeId));
    const model::RegexNode* generated = reports::first_child_of_kind(tree, *report, model::NodeKind::reportGenerated);
    if (!generated) return std::unexpected(std::string("Report generated node missing"));
    // The id is kept, not the pointer: generated belongs to the copy, which ends with this block.
    generatedId = generated->id;

    auto inputs = make_report_inputs(tree, sessionId, *log, autosaveBase, pdf_output_of(ctx.state));
    auto made = reports::report_output_file(sessionId, reportNodeId, model::ReportOutputFormat::pdf);
    if (!made) return std::unexpected(fmt::format("mkdir: {}", made.error()));
    output = *made;

    auto config = effective_config(pdfConfig.value_or(pdf_builder::PdfConfig{}), *report);
    auto tokens = reports::build_report_token_context(reports::token_source_of(tree, inputs.log_path));
    tokens.stop = stop.get();
    pdf::lexical::RenderContext rc{tree, inputs.markers, tokens, images};
    const auto resources = ctx.state.share<pdf_builder::ResourceFolder>();
    const auto fonts = ctx.state.share_or_make<pdf_builder::FontSets>();
    std::expected<reports::PdfBytes, std::string> bytes;
    // Both exceptions become the same kind of error that a failed rendering returns, so they pass
    // through the checks below; other exceptions leave the function.
    try {
      bytes = render_editor_pdf(editorStateJson, config, rc, resources ? resources->get() : std::nullopt, *fonts);
    } catch (const reports::ReportTooLarge& e) {
      bytes = std::unexpected(std::string(e.what()));
    } catch (const std::bad_alloc&) {
      bytes = std::unexpected(std::string("out of memory"));
    }
    // Asked before the result is looked at: a stopped rendering may also carry an error, and the
    // caller should hear of the stop. A rendering that finished just as the flag was raised writes
    // no file either.
    if (stop->load()) return std::unexpected(std::string(reports::kReportStopped));
    if (!bytes) return std::unexpected(fmt::format("WoxLexicalPdf: {}", bytes.error()));
    if (auto unchanged = log_watch.check(); !unchanged) return std::unexpected(unchanged.error());
    if (auto w = util::atomic_fs::write_file(output, bytes->bytes, reports::kReportFile); !w)
      return std::unexpected(fmt::format("PDF write: {}", w.error().reason));
    warning = std::move(bytes->warning);
  }

  // The lock is taken again for the state: the session, the report or its
  // generated child may have changed meanwhile.
  auto lock = sessions_of(ctx).lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  auto s = find_session(**lock, sessionId);
  if (!s) return std::unexpected(s.error());
  model::RegexTree& tree = (*s)->tree;
  if (auto* generated = tree.node(generatedId)) {
    auto& state = generated->reportGenerated;
    if (!state) state.emplace();
    std::string shown = util::path_display::display(output);
    state->status = "generated";
    state->outputPath = shown;
    state->outputMime = "application/pdf";
    state->outputFormat = model::ReportOutputFormat::pdf;
    state->pdfPath = shown;
    state->generatedAt = report_clock_text();
    // Without a warning this clears the error of an earlier generation; with one, the status still
    // reads "generated".
    state->error = warning;
  }
  AutosaveOutcome saved = try_report_autosave(tree, generatedId, log->log_path, autosaveBase, output);
  if (auto* generated = tree.node(generatedId); generated && generated->reportGenerated)
    generated->reportGenerated->autosavePath = saved.path;
  // An auto-save warning does not fail the command: the reply is its text instead of null, and the
  // PDF written above stays in place.
  if (saved.warning) return Json(*saved.warning);
  return Json(nullptr);
}

}  // namespace

// A character is replaced as a whole, not byte by byte: "Grüße 2.otf" has the stem "Grüße 2" and
// becomes "Gr__e_2.ttf", with one "_" each for ü, ß and the space.
std::string report_font_copy_name(const fs::path& source) {
  std::string name = source.filename().string();
  std::string stem = name;
  const auto dot = util::extension_dot(name, util::LeadingDot::PartOfName);
  if (dot != std::string::npos) stem = name.substr(0, dot);
  std::string safe;
  // The loop takes each character's length from its lead byte, which works for valid UTF-8 alone;
  // an invalid stem leaves safe empty and gets the fallback name.
  if (util::is_valid_utf8(stem)) {
    for (std::size_t i = 0; i < stem.size();) {
      unsigned char c = static_cast<unsigned char>(stem[i]);
      // The top bits of the lead byte give the length: 0xC3 shifted by 5 is 6, so two bytes; 0xE2
      // shifted by 4 is 14, so three.
      std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
      // The length test comes first, so std::isalnum sees ASCII only and a locale cannot let other
      // bytes through.
      bool keep = len == 1 && (std::isalnum(c) || c == '-');
      safe += keep ? static_cast<char>(c) : '_';
      i += len;
    }
  }
  // Reached with an empty or invalid stem; one made of symbols is not empty here, so "**" gives
  // "__.ttf".
  if (safe.empty()) safe = "report-font";
  return safe + ".ttf";
}

// Does not check the bytes itself: a caller has to validate them first, as
// import_report_font_command does.
std::expected<std::string, std::string> import_report_font(const fs::path& source, std::string_view bytes,
                                                           const fs::path& prefs_dir) {
  fs::path folder = prefs_dir / "report-fonts";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("Could not create report-fonts directory: {}", ec.message()));
  fs::path target = folder / report_font_copy_name(source);
  if (auto w = util::atomic_fs::write_atomic(target, bytes); !w)
    return std::unexpected(fmt::format("Could not import font file: {}", w.error()));
  // The path goes into a JSON reply, whose strings have to be valid UTF-8.
  return util::to_valid_utf8(target.string());
}

void register_report_pdf_commands(command_layer::CommandRegistry& registry) {
  registry.add("ra_set_report_pdf_settings", Mode::Sync, set_report_pdf_settings);
  registry.add("ra_import_report_font", Mode::Sync, import_report_font_command);
  registry.add("ra_validate_report_font", Mode::Sync, validate_report_font);
  registry.add("ra_generate_pdf_from_editor_state", Mode::Async, generate_pdf_from_editor_state);
}

}  // namespace regex_analysis::commands
