// Entries 47-51: report nodes, their templates and generation, and saving
// and loading the analysis tree as a filter file.
#include "mcp/tools/catalogue_families.hpp"
#include "mcp/tools/schema.hpp"

namespace mcp::tools {
namespace {

using namespace schema;

// The order given here is a real dependency: set_template_doc looks up the id in the tree and
// answers with an error when no such node exists, so add_report has to come first.
constexpr std::string_view kAddReport =
    "Create a Report node under the session root. Returns the new node_id. Workflow: add_report -> "
    "set_template_doc -> generate_report. The resulting PDF/HTML can be diffed against a golden file for "
    "CI verification.";

constexpr std::string_view kSetTemplateDoc =
    "Install the body of a Report node. The doc may be either HTML or a Lexical EditorState JSON string. "
    "Supported substitution pragmas: {{report:graph nodeId=\"\u2026\"}} (renders the chart at that graph "
    "node), {{report:searchResults nodeId=\"\u2026\"}} (the node's results \u2014 a table when its Result "
    "View is Table, otherwise text), {{report:marker markerId=\"\u2026\"}} (the marker line + "
    "description), {{report:globalVar name=\"NAME\"}} or its shorthand {{var:NAME}} (a global variable's "
    "final value), plus {{report:logFilename}}, {{report:sessionFilename}}, {{report:date}}, "
    "{{report:time}}, {{report:username}}. Hard 4 MiB size cap.";

// Both named values can be null in the answer: generate_report reads them from the report's
// generated child and leaves them empty when it finds none.
constexpr std::string_view kGenerateReport =
    "Run the report pipeline for a Report node and produce the artifact. Returns output_path + "
    "output_mime. CI usage: assert on the file's contents (PDF text via pdftotext, or HTML/markdown "
    "directly).";

constexpr std::string_view kSaveSession =
    "Atomically write the session's regex tree to a .tvfilter JSON file (legacy .tvsession also "
    "accepted). Symmetric with load_session \u2014 built for round-trip CI tests.";

constexpr std::string_view kLoadSession =
    "Load a .tvfilter (or legacy .tvsession) JSON file from disk and replace the current session's tree "
    "with its contents. Pair with save_session for round-trip testing.";

// Shared by the two tools that take a report id, so that both schemas describe it in the same
// words.
constexpr std::string_view kReportNodeId = "ID returned by add_report";

}  // namespace

// Adds the five entries in the order in which the family is numbered; inserting one in the middle
// shifts the position of those after it.
void append_report_and_file_tools(ToolList& out) {
  // Nothing is required: the handler falls back to the name "Report" when none is given.
  out.push_back({"add_report", kAddReport,
                 input_without_required({
                     {"session_id", session()},
                     {"name", string("Report node summary shown in the tree (default 'Report')")},
                 })});
  // The required list mirrors the handler's two required_text calls; session_id is offered but not
  // demanded.
  out.push_back({"set_template_doc", kSetTemplateDoc,
                 input(
                     {
                         {"session_id", session()},
                         {"report_node_id", string(kReportNodeId)},
                         {"doc", string("Template body \u2014 HTML or Lexical EditorState JSON")},
                     },
                     {"report_node_id", "doc"})});
  // autosave_dir is optional, but a given value must be an absolute path inside the report folder,
  // or the handler refuses the call before it renders.
  out.push_back({"generate_report", kGenerateReport,
                 input(
                     {
                         {"session_id", session()},
                         {"report_node_id", string(kReportNodeId)},
                         {"autosave_dir", string("Optional autosave-copy root. If the template has "
                                                 "{{report_autosave:\u2026}} pragmas, the rendered artifact is "
                                                 "also copied here.")},
                     },
                     {"report_node_id"})});
  // The declared default of false means that nodes made by tools are kept in the file unless the
  // caller asks otherwise.
  out.push_back({"save_session", kSaveSession,
                 input(
                     {
                         {"session_id", session()},
                         {"file_path", string("Absolute path ending in .tvfilter (or legacy .tvsession)")},
                         {"strip_ai_nodes", with_default(boolean("When true, omit any node that was created by "
                                                                 "an MCP tool (mcp_created=true) from the saved "
                                                                 "file."),
                                                         false)},
                     },
                     {"file_path"})});
  out.push_back({"load_session", kLoadSession,
                 input(
                     {
                         {"session_id", session()},
                         {"file_path", string("Absolute path to a .tvfilter (or legacy .tvsession) file")},
                     },
                     {"file_path"})});
}

}  // namespace mcp::tools
