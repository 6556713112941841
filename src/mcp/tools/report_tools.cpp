// Agent tools for reports: `add_report` makes the report triple under the
// root, `set_template_doc` installs a template body, and `generate_report`
// renders it through the report pipeline. An agent's auto-save folder must
// lie inside the report folder the preferences name.
#include "command_layer/prefs.hpp"
#include "command_layer/write_guard.hpp"
#include "command_layer/write_guard_normalize.hpp"
#include "mcp/tool_content.hpp"
#include "mcp/tools/tool_frame.hpp"
#include "mcp/tools/tool_slots.hpp"
#include "regex_analysis/commands/report_generation.hpp"
#include "regex_analysis/formats/enum_names.hpp"

namespace mcp::tools {

namespace {

namespace model = regex_analysis::model;
namespace write_guard = command_layer::write_guard;

// Counted in bytes, not characters: 4 * 1024 * 1024 = 4,194,304. The test is strictly greater, so
// a body of exactly this size is accepted.
constexpr std::size_t kTemplateCap = 4'194'304;

// Looks at direct children only, in their stored order, and skips ids that the tree cannot
// resolve. The pointer leads into the tree, so callers use it inside their with_tree callback and
// copy out what they need.
const model::RegexNode* first_child_of_kind(const model::RegexTree& tree, const model::RegexNode& node,
                                            model::NodeKind kind) {
  for (const auto& id : node.children)
    if (const auto* child = tree.node(id); child && child->nodeKind == kind) return child;
  return nullptr;
}

// The report folder of the preferences, else the default one.
std::optional<std::string> configured_report_folder() {
  auto prefs = command_layer::prefs::load_settings();
  // Settings that are not a JSON object, or whose entry is missing, not a string or empty, fall
  // through to the default folder instead of failing the call.
  if (prefs.data.is_object()) {
    auto it = prefs.data.find("reportDirectory");
    if (it != prefs.data.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      return it->get<std::string>();
  }
  // With no default folder either, the result is empty, and agent_autosave_base then refuses
  // whatever folder was asked for.
  if (auto d = command_layer::prefs::default_report_directory()) return d->string();
  return std::nullopt;
}

// `path` is `folder` or below it, whole components compared.
bool within(std::string_view path, std::string_view folder) {
  if (!path.starts_with(folder)) return false;
  // A plain prefix test would take "/a/reports-old" for a child of "/a/reports"; the character at
  // index 10 is '-', not '/', so it is rejected. Equal lengths are handled first, which keeps the
  // index in range. A folder ending in '/', such as the root, already ends on a component
  // boundary.
  return path.size() == folder.size() || folder.ends_with('/') || path[folder.size()] == '/';
}

// The auto-save base of an agent's call: its `autosave_dir` when that lies
// inside the configured report folder (also once links are resolved), else
// the configured folder itself when none was asked for.
std::expected<std::optional<std::string>, std::string> agent_autosave_base(const std::optional<std::string>& asked) {
  const auto folder = configured_report_folder();
  // An empty result is a valid answer here: it means no folder is configured and none was asked
  // for, and it goes into the request as it is.
  if (!asked) return folder;
  const std::string folder_text = folder.value_or("");
  auto refused = [&] {
    return std::unexpected(fmt::format(
        "Refusing autosave_dir outside the report directory. autosave_dir: {}\nReport directory: {}", *asked,
        folder_text.empty() ? "(none)" : folder_text));
  };
  // A relative path is refused, not resolved against the working directory of the process.
  if (!folder || !asked->starts_with('/')) return refused();
  const std::string normal = write_guard::lexical_normalize(*asked);
  const std::string root = write_guard::lexical_normalize(*folder);
  // Both comparisons are needed. The first works on the text after normalizing, so "/r/../x"
  // counts as "/x" and fails for "/r"; the second catches a link below the folder that leads out
  // of it.
  if (!within(normal, root) || !within(write_guard::resolve_existing(normal), write_guard::resolve_existing(root)))
    return refused();
  // The normalized text is handed on, not the form with links resolved.
  return std::optional<std::string>(normal);
}

// Keeps the key in the answer with an explicit null, so that clients see the same set of fields
// whether or not a value exists.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

ToolResult add_report(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  const std::string name = text_argument(arguments, "name").value_or("Report");
  // The callback returns the new node's id, or an error that ends the call before any change is
  // announced.
  auto id = with_tree(*state, session_id, [&](model::RegexTree& tree) { return tree.add_report(tree.rootId, name); });
  if (!id) return std::unexpected(id.error());
  state->emit_tree_changed(session_id);
  Json answer = Json::object();
  answer["message"] = fmt::format(
      "Report node '{}' created. Next: call set_template_doc to install the body, then generate_report to produce "
      "the artifact.",
      *id);
  answer["node_id"] = *id;
  answer["session_id"] = session_id;
  return protocol::json_content(answer);
}

// Arguments are checked before the tree is touched. The work then takes two steps, finding the
// template node and writing to it, and the change event goes out only after the write has
// succeeded.
ToolResult set_template_doc(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto report_id = required_text(arguments, "report_node_id", "Missing report_node_id (the ID returned by add_report)");
  if (!report_id) return std::unexpected(report_id.error());
  auto doc = required_text(arguments, "doc", "Missing doc (template body: HTML or Lexical EditorState JSON)");
  if (!doc) return std::unexpected(doc.error());
  if (doc->size() > kTemplateCap)
    return std::unexpected(
        fmt::format("Template doc too large: {} bytes (cap {} bytes / 4 MiB).", doc->size(), kTemplateCap));

  // The caller may pass either the template node itself or the report node above it. The id is
  // returned as a string because a node pointer should not be kept beyond the callback.
  auto target = with_tree(*state, session_id, [&](model::RegexTree& tree) -> std::expected<std::string, std::string> {
    const model::RegexNode* node = tree.node(*report_id);
    if (!node) return std::unexpected(fmt::format("Report node '{}' not found", *report_id));
    if (node->nodeKind == model::NodeKind::reportTemplate) return node->id;
    if (const auto* child = first_child_of_kind(tree, *node, model::NodeKind::reportTemplate)) return child->id;
    return std::unexpected(fmt::format(
        "Report node '{}' has no ReportTemplate child. Was it created via add_report? (Use get_tree to inspect.)",
        *report_id));
  });
  if (!target) return std::unexpected(target.error());
  // The body is moved into the tree, so `doc` must not be read after this step. If the target has
  // gone since the lookup, the error comes back through `done`.
  auto done = with_tree(*state, session_id, [&](model::RegexTree& tree) {
    return tree.set_template_doc(*target, std::move(*doc));
  });
  if (!done) return std::unexpected(done.error());
  state->emit_tree_changed(session_id);
  Json answer = Json::object();
  // fmt halves doubled braces, so four are written for every two that the reader should see.
  answer["message"] = fmt::format(
      "Template installed (target node '{}'). Next: call generate_report with report_node_id='{}' to render. "
      "Supported pragmas inside the doc: {{{{report:graph nodeId=\"\u2026\"}}}}, {{{{report:searchResults "
      "nodeId=\"\u2026\"}}}}, {{{{report:marker markerId=\"\u2026\"}}}}, {{{{report:globalVar name=\"NAME\"}}}} "
      "(shorthand {{{{var:NAME}}}}).",
      *target, *report_id);
  answer["report_node_id"] = *report_id;
  answer["session_id"] = session_id;
  answer["template_node_id"] = *target;
  return protocol::json_content(answer);
}

ToolResult generate_report(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto report_id = required_text(arguments, "report_node_id");
  if (!report_id) return std::unexpected(report_id.error());
  // Settled before any rendering, so a refused folder costs no work and leaves no artifact behind.
  auto base = agent_autosave_base(text_argument(arguments, "autosave_dir"));
  if (!base) return std::unexpected(base.error());
  // A state without its session registry or its file registry is reported in the same way as an
  // unknown session.
  auto* sessions = sessions_of(*state);
  if (!sessions || !state->files) return std::unexpected(session_not_found(session_id));
  auto log = regex_analysis::commands::resolve_session_log_path(session_id, *sessions, *state->files);
  if (!log) return std::unexpected(log.error());

  // Rendered from a copy of the tree, without the registry's lock.
  // It stops when the caller goes away (see McpState::call_stop).
  regex_analysis::commands::SessionReportRequest request{session_id, *report_id, *base};
  request.stop = state->call_stop;
  // Success carries an optional warning, not the artifact's location; that is recorded in the tree
  // and read back below.
  auto warning = regex_analysis::commands::generate_session_reports(
      *sessions, regex_analysis::commands::spill_ledger_of(*state->registries),
      regex_analysis::commands::render_stops_of(*state->registries), *log,
      regex_analysis::commands::pdf_output_of(*state->registries), request);
  if (!warning) return std::unexpected(warning.error());

  // Holds copies of the generated node's fields, so that the answer can be built after the tree
  // callback has ended.
  struct Outcome {
    std::optional<std::string> path, mime;
    std::optional<model::ReportOutputFormat> format;
  };
  // The report is looked up again because the tree may have changed while rendering ran outside
  // the lock; a node deleted meanwhile gives an error here.
  auto outcome = with_tree(*state, session_id, [&](model::RegexTree& tree) -> std::expected<Outcome, std::string> {
    const model::RegexNode* report = tree.node(*report_id);
    if (!report) return std::unexpected(fmt::format("Report node '{}' missing", *report_id));
    Outcome out;
    const auto* generated = first_child_of_kind(tree, *report, model::NodeKind::reportGenerated);
    // The child and its payload are tested separately. When either is absent the outcome stays
    // empty and the call still succeeds, with nulls for path, mime and format.
    if (generated && generated->reportGenerated) {
      out.path = generated->reportGenerated->outputPath;
      out.mime = generated->reportGenerated->outputMime;
      out.format = generated->reportGenerated->outputFormat;
    }
    return out;
  });
  if (!outcome) return std::unexpected(outcome.error());
  state->emit_tree_changed(session_id);
  Json answer = Json::object();
  answer["autosave_warning"] = optional_text(*warning);
  answer["message"] =
      "Report generated. Check `output_path` for the artifact; `autosave_warning` is non-null only if the autosave "
      "copy succeeded but with a warning (e.g. fallback dir used).";
  answer["output_format"] =
      outcome->format ? Json(std::string(regex_analysis::formats::name(*outcome->format))) : Json(nullptr);
  answer["output_mime"] = optional_text(outcome->mime);
  answer["output_path"] = optional_text(outcome->path);
  answer["report_node_id"] = *report_id;
  answer["session_id"] = session_id;
  return protocol::json_content(answer);
}

}  // namespace mcp::tools
