// Agent tools for chart nodes: `add_chart` (table view, columns and a fully
// configured chart in one call), `add_graph` (a bare chart under a table
// parent), `set_graph_config` (a whole new configuration) and
// `get_chart_data` (the chart's data as the interface's chart command gives it).
#include <set>
#include <vector>

#include "mcp/tool_content.hpp"
#include "mcp/tools/chart_type_name.hpp"
#include "mcp/tools/tool_frame.hpp"
#include "mcp/tools/tool_slots.hpp"
#include "regex_analysis/charts/chart_names.hpp"
#include "regex_analysis/charts/node_chart_data.hpp"

namespace mcp::tools {

namespace {

namespace model = regex_analysis::model;
using model::GraphAxisConfig;
using model::GraphChartType;

constexpr const char* kMissingYAxes = "Missing y_axes (array of {capture_ref, label?})";

// Compares letter by letter after lowering the case, so "Count" and "COUNT" pass too. The length
// is checked first, which keeps the loop inside the text and turns away longer words such as
// "counts".
bool is_count(const Json& value) {
  auto text = text_argument(value, "aggregator");
  if (!text || text->size() != 5) return false;
  for (std::size_t i = 0; i < 5; ++i)
    if (std::tolower(static_cast<unsigned char>((*text)[i])) != "count"[i]) return false;
  return true;
}

// Strips every leading "$", so "$$time" gives "time", and a text of dollar signs alone gives an
// empty one. Dollar signs further in stay.
std::string without_dollars(std::string_view ref) {
  const auto first = ref.find_first_not_of('$');
  return first == std::string_view::npos ? std::string() : std::string(ref.substr(first));
}

// An axis of `add_chart`: the reference gets exactly one leading "$", an
// empty one counts rows and is labelled "Count" unless a label is given.
GraphAxisConfig chart_axis(const Json& value) {
  GraphAxisConfig axis;
  const std::string ref = text_argument(value, "capture_ref").value_or("");
  // Both "bytes" and "$$bytes" end up as "$bytes", which lets axis_columns and the table's
  // existing columns be compared as plain text. A reference of dollar signs alone stays empty and
  // so counts rows.
  if (!(ref.empty() && is_count(value))) {
    const std::string bare = without_dollars(ref);
    if (!bare.empty()) axis.captureRef = "$" + bare;
  }
  // A label that was given wins, also for a counting axis. A capture axis without one stays
  // unlabelled, and axis_columns then derives the header from the reference.
  if (auto label = text_argument(value, "label")) axis.label = std::move(*label);
  else if (axis.captureRef.empty()) axis.label = "Count";
  return axis;
}

// An axis of `set_graph_config`: the reference and label as given.
GraphAxisConfig config_axis(const Json& value) {
  return GraphAxisConfig{text_argument(value, "capture_ref").value_or(""), text_argument(value, "label")};
}

// The axes of one call before they go into a configuration. The default value, with no y axes and
// neither x nor color, is what add_graph stores.
struct Axes {
  std::vector<GraphAxisConfig> y;
  std::optional<GraphAxisConfig> x, color;
};

// The reader passed in decides how references are treated: chart_axis normalises them for
// add_chart, config_axis keeps them for set_graph_config. A missing y_axes or one that is not an
// array is an error, while an empty array is accepted and gives no y axes.
std::expected<Axes, std::string> read_axes(const Json& arguments, GraphAxisConfig (*read)(const Json&)) {
  const Json* y = argument(arguments, "y_axes");
  if (!y || !y->is_array()) return std::unexpected(std::string(kMissingYAxes));
  Axes axes;
  for (const Json& e : *y) axes.y.push_back(read(e));
  auto optional_axis = [&](std::string_view key) -> std::optional<GraphAxisConfig> {
    const Json* v = argument(arguments, key);
    // An explicit null means the same as leaving the axis out, so clients that send every field
    // still get a chart without it.
    if (!v || v->is_null()) return std::nullopt;
    return read(*v);
  };
  axes.x = optional_axis("x_axis");
  axes.color = optional_axis("color_axis");
  return axes;
}

std::expected<GraphChartType, std::string> chart_type_argument(const Json& arguments) {
  // The fallback text is a temporary that lives until parse_chart_type returns. That is long
  // enough, because the result holds an enum value or a newly formatted message and no view of the
  // name.
  return parse_chart_type(text_argument(arguments, "chart_type").value_or("histogram"));
}

// Every field is set from the arguments and nothing is merged from an earlier configuration. The
// title stays optional here, while title_text supplies the name shown in the node's summary.
model::GraphConfig whole_config(GraphChartType type, const std::optional<std::string>& title, Axes axes) {
  model::GraphConfig config;
  config.chartType = type;
  config.title = title;
  config.yAxes = std::move(axes.y);
  config.xAxis = std::move(axes.x);
  config.colorAxis = std::move(axes.color);
  return config;
}

std::string title_text(const std::optional<std::string>& title, GraphChartType type) {
  return title ? *title : std::string(regex_analysis::charts::default_chart_name(type));
}

// A new idle graph node under `parent`, numbered from the tree's counter.
std::string insert_graph_node(model::RegexTree& tree, const std::string& parent_id, std::string summary,
                              model::GraphConfig config) {
  // The parent must already exist in the tree, as its lookup below is dereferenced without a
  // check; both callers test for it first.
  std::string id = tree.next_id("node_");
  model::RegexNode node = model::RegexNode::make(id, parent_id);
  node.nodeKind = model::NodeKind::graph;
  node.resultView = model::NodeResultView::graph;
  node.summary = std::move(summary);
  node.state = model::NodeState::idle;
  node.mcpCreated = true;
  node.graphConfig = std::move(config);
  tree.nodes.put(id, std::move(node));
  // The parent is looked up again by its id after the insertion, so no pointer taken before the
  // tree's nodes changed is used here. Without this entry in children the new node would name a
  // parent that does not list it.
  tree.node(parent_id)->children.push_back(id);
  return id;
}

// The table columns the chart's axes need: one per distinct reference, the
// first axis naming it giving the header.
std::vector<model::TableColumnSpec> axis_columns(const Axes& axes) {
  // The order of offering, x then y then color, decides which label becomes the header when axes
  // share a capture. The pointers refer into axes, which stays unchanged while they are in use.
  std::vector<const GraphAxisConfig*> offered;
  if (axes.x) offered.push_back(&*axes.x);
  for (const auto& y : axes.y) offered.push_back(&y);
  if (axes.color) offered.push_back(&*axes.color);
  std::set<std::string> taken;
  std::vector<model::TableColumnSpec> columns;
  for (const GraphAxisConfig* axis : offered) {
    // Counting axes have no capture and need no column. With x "$time", y "$bytes" and color
    // "$time" the result is two columns, "$time" and "$bytes", and the color axis's label is not
    // used.
    if (axis->captureRef.empty() || !taken.insert(axis->captureRef).second) continue;
    model::TableColumnSpec column;
    column.header = axis->label ? *axis->label : without_dollars(axis->captureRef);
    column.captureRef = axis->captureRef;
    columns.push_back(std::move(column));
  }
  return columns;
}

}  // namespace

ToolResult add_chart(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto parent_id = required_text(arguments, "parent_id");
  if (!parent_id) return std::unexpected(parent_id.error());
  auto type = chart_type_argument(arguments);
  if (!type) return std::unexpected(type.error());
  const auto title = text_argument(arguments, "title");
  // All arguments are read and checked before the tree is touched, so a call with a bad chart type
  // or without y_axes changes nothing.
  auto axes = read_axes(arguments, chart_axis);
  if (!axes) return std::unexpected(axes.error());
  // The columns are worked out here because the axes are moved into the graph's configuration
  // further down and are empty of use after that.
  auto columns = axis_columns(*axes);
  const std::string summary = title_text(title, *type);

  auto id = with_tree(*state, session_id, [&](model::RegexTree& tree) -> std::expected<std::string, std::string> {
    model::RegexNode* parent = tree.node(*parent_id);
    if (!parent) return std::unexpected(fmt::format("Parent node '{}' not found", *parent_id));
    // This check comes before the first change to the parent, so a refused node keeps its view and
    // table.
    if (parent->nodeKind != model::NodeKind::search)
      return std::unexpected(fmt::format("add_chart requires a Search node as parent. Node '{}' has kind {}.",
                                         *parent_id, kind_title(parent->nodeKind)));
    parent->resultView = model::NodeResultView::table;
    // A table that already exists keeps its name and columns. A new one takes the chart's title,
    // or the default chart name, as its table name.
    if (!parent->tableConfig) {
      model::TableConfig table;
      table.tableName = summary;
      parent->tableConfig = std::move(table);
    }
    auto& held = parent->tableConfig->columns;
    for (const auto& column : columns) {
      bool present = false;
      // Columns are matched by reference and not by header. If the table already holds "$time"
      // under another header, that column stays as it is, and a repeated add_chart does not double
      // it.
      for (const auto& c : held) present = present || c.captureRef == column.captureRef;
      if (!present) held.push_back(column);
    }
    return insert_graph_node(tree, *parent_id, summary, whole_config(*type, title, std::move(*axes)));
  });
  if (!id) return std::unexpected(id.error());
  // Announced after the callback has succeeded, so listeners hear of the tree once parent, table
  // and graph node are all in place.
  state->emit_tree_changed(session_id);
  Json answer = Json::object();
  answer["graph_node_id"] = *id;
  answer["message"] = fmt::format(
      "Parent node '{}' is now in Table view with {} column(s). Graph node '{}' is fully configured. Call "
      "run_search on node '{}' to populate the chart.",
      *parent_id, columns.size(), *id, *parent_id);
  answer["parent_id"] = *parent_id;
  answer["session_id"] = session_id;
  return protocol::json_content(answer);
}

ToolResult add_graph(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto parent_id = required_text(arguments, "parent_id");
  if (!parent_id) return std::unexpected(parent_id.error());
  auto type = chart_type_argument(arguments);
  if (!type) return std::unexpected(type.error());
  const auto title = text_argument(arguments, "title");

  auto id = with_tree(*state, session_id, [&](model::RegexTree& tree) -> std::expected<std::string, std::string> {
    model::RegexNode* parent = tree.node(*parent_id);
    if (!parent) return std::unexpected(fmt::format("Parent node '{}' not found", *parent_id));
    if (parent->nodeKind != model::NodeKind::search)
      return std::unexpected(std::string("Graph nodes can only be added under search nodes"));
    // All three conditions are needed: a node can keep a table configuration while showing another
    // view, and a table can exist without columns.
    if (parent->resultView != model::NodeResultView::table || !parent->tableConfig ||
        parent->tableConfig->columns.empty())
      return std::unexpected(fmt::format(
          "Node '{}' is not in Table view with columns defined. Charts require a table-configured parent. Use "
          "add_chart instead \u2014 it sets up the table view and chart in one call.",
          *parent_id));
    // The empty braces stand for Axes without any axis. The chart type is stored already, so a
    // later set_graph_config may leave chart_type out.
    return insert_graph_node(tree, *parent_id, title_text(title, *type), whole_config(*type, title, {}));
  });
  if (!id) return std::unexpected(id.error());
  state->emit_tree_changed(session_id);
  Json answer = Json::object();
  answer["message"] =
      "Graph node created. Call set_graph_config to assign capture refs to axes, then run_search on the parent to "
      "populate the chart.";
  answer["node_id"] = *id;
  answer["parent_id"] = *parent_id;
  answer["session_id"] = session_id;
  return protocol::json_content(answer);
}

ToolResult set_graph_config(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  const auto title = text_argument(arguments, "title");
  // A first visit to the node checks its kind and fetches its current chart type, before the
  // remaining arguments are parsed. Nothing is written until those have been accepted.
  auto current = with_node(*state, session_id, *node_id,
                           [&](model::RegexTree&, model::RegexNode& node)
                               -> std::expected<std::optional<GraphChartType>, std::string> {
                             if (node.nodeKind != model::NodeKind::graph)
                               return std::unexpected(
                                   fmt::format("Node '{}' is not a graph node \u2014 use add_graph first", *node_id));
                             if (!node.graphConfig) return std::optional<GraphChartType>();
                             return std::optional(node.graphConfig->chartType);
                           });
  if (!current) return std::unexpected(current.error());
  // Without chart_type in the call the node keeps its type, so a bar chart stays a bar chart.
  // Histogram applies when the node has no configuration yet.
  GraphChartType type = current->value_or(GraphChartType::histogram);
  if (auto name = text_argument(arguments, "chart_type")) {
    auto parsed = parse_chart_type(*name);
    if (!parsed) return std::unexpected(parsed.error());
    type = *parsed;
  }
  auto axes = read_axes(arguments, config_axis);
  if (!axes) return std::unexpected(axes.error());
  model::GraphConfig config = whole_config(type, title, std::move(*axes));
  auto done = with_node(*state, session_id, *node_id,
                        [&](model::RegexTree&, model::RegexNode& node) -> std::expected<void, std::string> {
                          // The summary follows the new title. If a chart titled "Latency" is
                          // configured again without a title, its summary goes back to the default
                          // name for the chart type, and the stored title is cleared too.
                          node.summary = title_text(title, type);
                          node.graphConfig = std::move(config);
                          return {};
                        });
  if (!done) return std::unexpected(done.error());
  state->emit_tree_changed(session_id);
  return protocol::text_content(fmt::format(
      "Graph config updated for node '{}'. Run the parent search node (run_search) to populate the chart with data.",
      *node_id));
}

ToolResult get_chart_data(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  // The data is computed from the tree on each call and nothing is announced, since this tool sets
  // no fields of its own. An error from the computation reaches the agent as it is.
  auto data = with_tree(*state, session_id, [&](model::RegexTree& tree) {
    return regex_analysis::charts::compute_graph_data_for_node(tree, *node_id);
  });
  if (!data) return std::unexpected(data.error());
  Json answer = Json::object();
  answer["data"] = regex_analysis::charts::to_sorted_json(*data);
  answer["node_id"] = *node_id;
  answer["session_id"] = session_id;
  return protocol::json_content(answer);
}

}  // namespace mcp::tools
