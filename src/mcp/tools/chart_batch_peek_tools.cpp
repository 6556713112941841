// Entries 38-46: chart nodes and their axes, the batch tools over several
// workspaces, chart data, raw file lines and waiting for runs to finish.
#include "mcp/tools/catalogue_families.hpp"
#include "mcp/tools/schema.hpp"

namespace mcp::tools {
namespace {

using namespace schema;

// The handler behind this text sets the parent's view to table, adds the columns the axes name and
// stores the chart, but runs no search. That is why the text ends by sending the agent to
// run_search, and why a change to the handler has to be reflected here.
constexpr std::string_view kAddChart =
    "PREFERRED chart tool \u2014 creates a complete, working chart in one call. Sablemoor requires chart "
    "nodes to sit under a Table-view node. add_chart handles this automatically: it upgrades the parent "
    "search node to Table view (adding the capture columns you specify) and creates the fully-configured "
    "chart node, all in one step. Call run_search on the parent afterwards to render the chart. \n"
    "Do NOT use add_graph + set_graph_config unless the parent is already a Table node.";

// The warning mirrors a check in the add_graph handler, which refuses a search node that is not in
// Table view or has no columns. Text and check have to change together.
constexpr std::string_view kAddGraph =
    "Low-level: add a bare graph node. ONLY use this if the parent is already in Table view with columns "
    "defined \u2014 otherwise use add_chart which handles both steps automatically. Returns a node_id; "
    "call set_graph_config to assign axes, then run_search on the parent.";

// The handler stores capture references exactly as the agent writes them. Unlike add_chart it adds
// no leading "$", so the agent has to supply it.
constexpr std::string_view kSetGraphConfig =
    "Reconfigure the axes of an existing graph node created by add_chart or add_graph. y_axes is "
    "required. x_axis is used for line/scatter/timeline. color_axis groups points by a categorical "
    "capture. After configuring, run_search on the parent to render.";

constexpr std::string_view kListBatchWorkspaces = "List all workspace entries in the active batch file.";

// The order given in the text matters. Creating the nodes runs nothing, and the context holds one
// active session at a time, so each workspace needs its own set_context before its run, and
// merging comes last.
constexpr std::string_view kAddSearchToBatch =
    "Add the same child search node to every (or selected) workspace in the batch. Returns a map of "
    "workspace_name \u2192 node_id. To execute, call set_context for each workspace's session_id and then "
    "run_search on the returned node_id (or run_all_nodes on each session). Use get_aggregate_results "
    "afterwards to merge results across workspaces. Accepts the same advanced fields as add_search "
    "(extra_patterns, extra_replacements, range, window) \u2014 they apply to every created node.";

constexpr std::string_view kGetAggregateResults =
    "Collect and merge result lines from matching nodes across all batch workspaces, tagged with "
    "workspace name.";

// The variant names describe the shape of the answer and are not values for chart_type. There are
// six of them against nine chart types, so some types share a shape.
constexpr std::string_view kGetChartData =
    "Fetch the computed chart data (bins, series, percentiles) for a graph node as deterministic JSON "
    "\u2014 no SVG/Plotly rendering required. Use this to verify a chart's content programmatically: "
    "assert on the `data` field's shape rather than diffing rendered images. Returns a tagged enum "
    "variant per chart_type (Histogram, LineSeries, CategoricalBar, BoxPlot, Timeline, Heatmap2D). "
    "Requires the parent search node to have been run.";

constexpr std::string_view kPeekFileLines =
    "Read raw lines from the loaded log file without creating a search node. Useful for cold-start 'what "
    "does this log look like?' inspection \u2014 gives the LLM real text to base regex decisions on. "
    "line_numbers are 0-based.";

constexpr std::string_view kWaitUntilIdle =
    "Block until no run is in flight for the given session. Returns immediately if nothing is running. "
    "Replaces the manual poll loop around get_run_status \u2014 useful in scripts and CI tests that need "
    "to wait for run_search / run_all_nodes to complete before reading results.";

// Each chart tool carries its own copy of these fragments.
Json chart_type() {
  // These names must match the table in parse_chart_type letter for letter, because it compares
  // exactly: a name added here alone would be offered to agents and then refused as unknown. The
  // default agrees with the fallback in chart_type_argument.
  return with_default(with_enum(string(), {"histogram", "line", "scatter", "bar", "stackedBar", "cdf",
                                           "boxPlot", "heatmap2d", "timeline"}),
                      "histogram");
}

// Serves both x_axis and color_axis, which differ in their description alone. No member is listed
// as required, and leaving out the whole axis, or sending null for it, means the chart has none.
Json axis(std::string_view description) {
  return object({{"capture_ref", string()}, {"label", string()}}, description);
}

Json add_chart_y_axes() {
  // No required list is given, because an item may name a capture or ask for a count. For
  // {"aggregator":"count"} chart_axis leaves the reference empty and sets the label to "Count".
  Json item = object({
      {"capture_ref", string("Named capture e.g. '$time', '$addr' \u2014 or positional '$1'. Omit if using "
                             "aggregator=count.")},
      {"aggregator", with_enum(string("Set to 'count' to count rows instead of summing a capture. Mutually "
                                      "exclusive with capture_ref."),
                               {"count"})},
      {"label", string()},
  });
  // The first form also gives the parent a table column: "$bytes" without a label becomes a column
  // headed "bytes". The second form adds no column, since its reference is empty.
  return array_of(item,
                  "Y-axis specs. Two forms: (1) {\"capture_ref\":\"$bytes\"} \u2014 plot/sum the numeric value "
                  "of that capture; (2) {\"aggregator\":\"count\"} \u2014 count rows per category (no "
                  "capture_ref needed). Count is the right form for bar charts of 'how many events per "
                  "category'.");
}

Json set_graph_config_y_axes() {
  // Here capture_ref is required and there is no aggregator member, because config_axis reads the
  // reference and the label and nothing else.
  Json item = object_requiring({{"capture_ref", string("Named capture e.g. '$time', '$addr'")}, {"label", string()}},
                               {"capture_ref"});
  return array_of(item, "Capture refs to plot on Y axis (or histogram values). E.g. [{\"capture_ref\":\"$time\"}]");
}

}  // namespace

// The order of the calls fixes each tool's place in the catalogue: add_chart is entry 38,
// list_batch_workspaces 41 and wait_until_idle 46. The dispatcher finds handlers by exact name in
// a separate routing table, so a tool renamed here but not there is listed and then answered with
// "Unknown tool".
void append_chart_batch_peek_tools(ToolList& out) {
  // session_id is offered but not required, because the dispatcher falls back to the active
  // session of the context when the arguments carry none. The same holds for the other tools here
  // that list it.
  out.push_back({"add_chart", kAddChart,
                 input(
                     {
                         {"session_id", session()},
                         {"parent_id", string("Search node whose results will be plotted. Will be auto-upgraded "
                                              "to Table view.")},
                         {"chart_type", chart_type()},
                         {"title", string("Optional chart title")},
                         {"y_axes", add_chart_y_axes()},
                         {"x_axis", axis("X axis capture ref (line/scatter/timeline/bar)")},
                         {"color_axis", axis("Categorical capture for colour grouping")},
                     },
                     {"parent_id", "y_axes"})});
  // There are no axis fields, because the handler stores the new chart with empty axes and leaves
  // them to set_graph_config.
  out.push_back({"add_graph", kAddGraph,
                 input(
                     {
                         {"session_id", session()},
                         {"parent_id", string("Search node whose results will be plotted")},
                         {"chart_type", chart_type()},
                         {"title", string("Optional chart title")},
                     },
                     {"parent_id"})});
  // The handler replaces the whole configuration, so this is no partial update: leaving out title,
  // x_axis or color_axis clears what the node held before.
  out.push_back({"set_graph_config", kSetGraphConfig,
                 input(
                     {
                         {"session_id", session()},
                         {"node_id", string("Graph node ID from add_graph")},
                         {"chart_type", chart_type()},
                         {"title", string()},
                         {"y_axes", set_graph_config_y_axes()},
                         {"x_axis", axis("X axis capture ref (line/scatter/timeline)")},
                         {"color_axis", axis("Categorical capture for colour grouping")},
                     },
                     {"node_id", "y_axes"})});
  // The tool takes no arguments, not even a session_id, since it asks about the batch file and not
  // about one session.
  out.push_back({"list_batch_workspaces", kListBatchWorkspaces, input_without_required({})});
  // Workspaces take the place of session_id here, and parent_id has to make sense in each chosen
  // workspace, which "root" does at file level. Both range and window may be null as well as
  // absent. A range lists neither bound as required, while a window that is present must carry
  // start_token.
  out.push_back(
      {"add_search_to_batch", kAddSearchToBatch,
       input(
           {
               {"parent_id", string("Parent node ID in each workspace ('root' for file-level)")},
               {"pattern", string()},
               {"search_type", with_default(with_enum(string(), {"pcre2", "ripGrep", "ripGrepPcre2"}), "pcre2")},
               {"replacement", string()},
               {"summary", string()},
               {"workspaces", strings("Subset of workspace names; omit for all")},
               {"extra_patterns", strings("Extra regex expressions ($b, $c, \u2026 scopes).")},
               {"extra_replacements", strings("Extra replacement templates evaluated against each match.")},
               {"range", nullable(object({{"start_line", integer()}, {"end_line", integer()}},
                                         "Optional line-number range constraint."))},
               {"window", nullable(object_requiring(
                              {
                                  {"start_token", string()},
                                  {"end_token", string()},
                                  {"lines_before_start", integer()},
                                  {"lines_after_end", integer()},
                              },
                              {"start_token"},
                              "Optional token-based window. start_token required if window object is "
                              "supplied."))},
           },
           {"parent_id", "pattern"})});
  // Built by hand because the keys are workspace names, which cannot be listed in advance. The
  // schema therefore asks for an object and nothing more, for example
  // {"run_a":"node_3","run_b":"node_7"}.
  Json node_id_map = Json::object();
  node_id_map["type"] = "object";
  node_id_map["description"] = "workspace\u2192node_id map returned by add_search_to_batch";
  out.push_back({"get_aggregate_results", kGetAggregateResults,
                 input({{"node_id_map", node_id_map}, {"limit", with_default(integer(), 100)}}, {"node_id_map"})});
  out.push_back({"get_chart_data", kGetChartData,
                 input({{"session_id", session()}, {"node_id", string("Graph node ID (kind = 'graph')")}},
                       {"node_id"})});
  out.push_back(
      {"peek_file_lines", kPeekFileLines,
       input_without_required({
           {"session_id", session()},
           {"start", with_default(integer("First line number to read (0-based, inclusive)"), 0)},
           {"end", integer("Exclusive upper bound. Omit to read 20 lines from `start`. Capped at start+5000 "
                           "regardless.")},
       })});
  // The default of 30000 gives a run thirty seconds. By the text the call then fails, so an agent
  // expecting a longer run has to pass a larger timeout_ms.
  out.push_back(
      {"wait_until_idle", kWaitUntilIdle,
       input_without_required({
           {"session_id", session()},
           {"timeout_ms", with_default(integer("Fail rather than wait longer than this many milliseconds."), 30000)},
       })});
}

}  // namespace mcp::tools
