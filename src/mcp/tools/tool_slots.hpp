// The agent tools that fill the routing table's slots, one function each,
// all called the same way (see `ToolFn`).
#pragma once

#include "mcp/tools/routing.hpp"

namespace mcp::tools {

#define SABLEMOOR_TOOL(name) ToolResult name(const StatePtr& state, const std::string& session_id, \
                                             const nlohmann::json& arguments)

// Runs and their table.
SABLEMOOR_TOOL(run_search);
SABLEMOOR_TOOL(run_all_nodes);
SABLEMOOR_TOOL(get_run_status);
// Creating and editing search nodes.
SABLEMOOR_TOOL(add_search);
SABLEMOOR_TOOL(update_node);
SABLEMOOR_TOOL(set_node_range);
SABLEMOOR_TOOL(set_node_window);
SABLEMOOR_TOOL(set_node_context);
// The shape of the tree.
SABLEMOOR_TOOL(clone_node);
SABLEMOOR_TOOL(delete_node);
SABLEMOOR_TOOL(enable_node);
SABLEMOOR_TOOL(focus_node);
// Transformation actions.
SABLEMOOR_TOOL(add_transformation);
SABLEMOOR_TOOL(list_transformations);
SABLEMOOR_TOOL(move_transformation);
SABLEMOOR_TOOL(edit_transformation);
SABLEMOOR_TOOL(remove_transformation);

// Sessions, trees and rows.
SABLEMOOR_TOOL(list_sessions);
SABLEMOOR_TOOL(get_tree);
SABLEMOOR_TOOL(get_node_stats);
SABLEMOOR_TOOL(get_results);
SABLEMOOR_TOOL(sample_results);
SABLEMOOR_TOOL(test_regex);
SABLEMOOR_TOOL(get_unique_values);
SABLEMOOR_TOOL(get_numeric_stats);
SABLEMOOR_TOOL(set_table_columns);
SABLEMOOR_TOOL(set_table_sort);
// Markers and the interface's selection.
SABLEMOOR_TOOL(add_marker);
SABLEMOOR_TOOL(list_markers);
SABLEMOOR_TOOL(delete_marker);
SABLEMOOR_TOOL(update_marker);
SABLEMOOR_TOOL(get_selected_node);
SABLEMOOR_TOOL(get_selected_capture);
// Two one-field edits of a node.
SABLEMOOR_TOOL(set_replacement);
SABLEMOOR_TOOL(set_summary);
// Chart nodes and their data.
SABLEMOOR_TOOL(add_chart);
SABLEMOOR_TOOL(add_graph);
SABLEMOOR_TOOL(set_graph_config);
SABLEMOOR_TOOL(get_chart_data);
// Raw lines of the open file and waiting for agent runs.
SABLEMOOR_TOOL(peek_file_lines);
SABLEMOOR_TOOL(wait_until_idle);
// The batch of workspaces.
SABLEMOOR_TOOL(list_batch_workspaces);
SABLEMOOR_TOOL(add_search_to_batch);
SABLEMOOR_TOOL(get_aggregate_results);
// Reports and filter files.
SABLEMOOR_TOOL(add_report);
SABLEMOOR_TOOL(set_template_doc);
SABLEMOOR_TOOL(generate_report);
SABLEMOOR_TOOL(save_session);
SABLEMOOR_TOOL(load_session);

#undef SABLEMOOR_TOOL

}  // namespace mcp::tools
