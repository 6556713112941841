// Chart node commands: add a graph node under a search node, store its chart
// configuration, and answer its chart data.
#include "command_layer/written_json.hpp"
#include "regex_analysis/charts/chart_names.hpp"
#include "regex_analysis/charts/graph_data_text.hpp"
#include "regex_analysis/charts/node_chart_data.hpp"
#include "regex_analysis/commands/command_frame.hpp"
#include "regex_analysis/commands/register.hpp"
#include "regex_analysis/formats/enum_names.hpp"
#include "regex_analysis/formats/record_json.hpp"

namespace regex_analysis::commands {

namespace {

using model::GraphChartType;
using model::GraphConfig;

// Makes the node complete before it is put in the tree, and answers its new id. Every check comes
// before the first change, so a refused call leaves the tree as it was.
Reply add_graph_node(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto parentId, args.required<std::string>("parentId"));
  SABLEMOOR_TRY(auto chartType, args.required<GraphChartType>("chartType"));
  SABLEMOOR_TRY(auto summary, args.optional<std::string>("summary"));
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    model::RegexNode* parent = s.tree.node(parentId);
    if (!parent) return std::unexpected(fmt::format("Parent node '{}' not found", parentId));
    if (parent->nodeKind != model::NodeKind::search) {
      return std::unexpected(std::string("Graph nodes can only be added under search nodes"));
    }
    // Taken once the parent has passed its checks, so a refused call uses up no id.
    std::string id = s.tree.next_id("node_");
    model::RegexNode n = model::RegexNode::make(id, parentId);
    // A summary that was sent wins even when it is empty; the chart type's default name stands in
    // only when none was sent.
    n.summary = summary ? std::move(*summary) : std::string(charts::default_chart_name(chartType));
    n.nodeKind = model::NodeKind::graph;
    n.resultView = model::NodeResultView::graph;
    // Only the chart type is chosen here. The other fields keep their defaults until
    // ra_set_graph_config replaces the whole configuration.
    GraphConfig config;
    config.chartType = chartType;
    n.graphConfig = std::move(config);
    // The parent pointer is used for the last time before the put, so nothing here relies on it
    // staying valid while the node container changes.
    parent->children.push_back(id);
    s.tree.nodes.put(id, std::move(n));
    // The id is moved out last, after the node, the children list and the container have each been
    // given it.
    return Json(std::move(id));
  });
}

// Replaces the configuration as a whole; nothing of the old one is merged in.
Reply set_graph_config(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  // A configuration that names a field twice is refused, not read by its last value.
  if (auto key = args.repeated_key("config"))
    return std::unexpected(args.fail("config", fmt::format("duplicate field `{}`", *key)));
  SABLEMOOR_TRY(auto config, args.required<GraphConfig>("config"));
  return with_node(ctx, sessionId, nodeId, [&](model::RegexNode& n) -> Reply {
    if (n.nodeKind != model::NodeKind::graph) return std::unexpected(std::string("Node is not a graph node"));
    // Each new configuration renames the node: without a title the summary goes back to the
    // default name, even if another was given when the node was added. The title and chart type
    // are read here because the next line moves the configuration away.
    n.summary = config.title ? *config.title : std::string(charts::default_chart_name(config.chartType));
    n.graphConfig = std::move(config);
    return Json(nullptr);
  });
}

Reply get_graph_data(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto nodeId, args.required<std::string>("nodeId"));
  // Asks for the session and not just the node, because the computation takes the whole tree
  // together with the node's id.
  return with_session(ctx, sessionId, [&](Session& s) -> Reply {
    SABLEMOOR_TRY(auto data, charts::compute_graph_data_for_node(s.tree, nodeId));
    // Written as text at once: a chart of millions of points would take
    // far longer as JSON values.
    return command_layer::written_json(charts::to_json_text(data, ctx.cpu.get()));
  });
}

}  // namespace

void register_graph_commands(command_layer::CommandRegistry& registry) {
  using command_layer::Mode;
  registry.add("ra_add_graph_node", Mode::Sync, add_graph_node);
  registry.add("ra_set_graph_config", Mode::Sync, set_graph_config);
  registry.add("ra_get_graph_data", Mode::Sync, get_graph_data);
}

}  // namespace regex_analysis::commands
