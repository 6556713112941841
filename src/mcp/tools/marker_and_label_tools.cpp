// Entries 32-37: bookmarking result rows (markers) and changing a search
// node's replacement template and label.
#include "mcp/tools/catalogue_families.hpp"
#include "mcp/tools/schema.hpp"

namespace mcp::tools {
namespace {

using namespace schema;

// The id this tool returns is used in three places: delete_marker, update_marker and the report
// template shown at the end. The ellipsis in the template stands for that id, and the escaped
// quotes around it belong to the template's syntax.
constexpr std::string_view kAddMarker =
    "Add a named bookmark (marker) to one result line of a node. Markers let you highlight interesting "
    "findings for the user \u2014 anomalies, peaks, notable events \u2014 with a human-readable "
    "description. Markers appear in the Marker Table panel, can be clicked to jump to that result line, "
    "and are saved in the session file. Workflow: use sample_results or get_results to find the "
    "line_index of the interesting row, then call add_marker with a clear description of why it is "
    "significant. Returns the marker id, which report templates can also cite with "
    "{{report:marker markerId=\"\u2026\"}} (the id between the quotes).";

// Gives the agent a way back to ids from earlier turns. The template form is repeated from
// kAddMarker, so a change to its syntax has to be made in both texts.
constexpr std::string_view kListMarkers =
    "Return all markers currently in the session. Each entry has id, description, node_id, and "
    "line_index. Use this to review existing highlights, avoid duplicates, or obtain marker ids for "
    "report templates ({{report:marker markerId=\"\u2026\"}}).";

constexpr std::string_view kDeleteMarker = "Remove a marker by id. Call list_markers first to find the id.";

constexpr std::string_view kUpdateMarker = "Update the description of an existing marker.";

// With captures addr=0x10 and val=7, 'Addr=$addr Val=$val' shows the line as Addr=0x10 Val=7, and
// the $a. form gives the same. The stored pattern takes effect only at the next run, hence the
// closing sentence: without it an agent would read old rows and take the change for failed.
constexpr std::string_view kSetReplacement =
    "Set the replacement (display) pattern of a search node. IMPORTANT: Always call get_tree first to "
    "confirm the node_id and verify node_kind is 'search'. Node IDs change between sessions \u2014 never "
    "assume you remember them from a previous turn. Graph and Report nodes do not support replacements "
    "and will return an error. The replacement rewrites each matched line from its captured groups. Use "
    "$name for named captures or $1, $2 for positional. You can ALWAYS use $a. scoped notation ($a.name, "
    "$a.1) even for single-expression nodes \u2014 it is an alias for the unscoped form and works "
    "identically. Using $a. consistently avoids errors if the node later gains extra_patterns. Examples "
    "(both work): 'Addr=$addr Val=$val' and 'Addr=$a.addr Val=$a.val'. An empty string restores the "
    "original matched text. Re-run the node to apply.";

constexpr std::string_view kSetSummary = "Set a human-readable label on a search node.";

}  // namespace

// Appends six entries after those already in the list, in the order of the calls below. In all
// six, session_id is offered but not listed as required.
void append_marker_and_label_tools(ToolList& out) {
  // line_index counts from 0, so the first row is 0 and the tenth is 9. It is required along with
  // node_id because a position means nothing without the node whose results it counts.
  out.push_back(
      {"add_marker", kAddMarker,
       input(
           {
               {"session_id", session()},
               {"node_id", string("Node whose results contain the line to bookmark.")},
               {"line_index", integer("0-based index into the node's result set.")},
               {"description", string("Human-readable label shown in the Marker Table, e.g. 'Peak write "
                                      "latency 142 \u00b5s' or 'First MRd64 after BAR setup'.")},
           },
           {"node_id", "line_index", "description"})});
  out.push_back({"list_markers", kListMarkers, input({{"session_id", session()}}, {})});
  // marker_id is enough without a node_id, as list_markers returns the markers of the whole
  // session.
  out.push_back({"delete_marker", kDeleteMarker,
                 input({{"session_id", session()},
                        {"marker_id", string("Marker id returned by add_marker or list_markers.")}},
                       {"marker_id"})});
  out.push_back({"update_marker", kUpdateMarker,
                 input({{"session_id", session()}, {"marker_id", string()}, {"description", string()}},
                       {"marker_id", "description"})});
  // replacement is required even for clearing: the empty string is the value that restores the
  // original text, so it has to be sent and not left out.
  out.push_back({"set_replacement", kSetReplacement,
                 input(
                     {
                         {"session_id", session()},
                         {"node_id", string()},
                         {"replacement", string("Pattern using $name or $1 captures; empty string = show "
                                                "original match")},
                     },
                     {"node_id", "replacement"})});
  out.push_back({"set_summary", kSetSummary,
                 input({{"session_id", session()}, {"node_id", string()}, {"summary", string()}},
                       {"node_id", "summary"})});
}

}  // namespace mcp::tools
