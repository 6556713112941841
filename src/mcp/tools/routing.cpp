#include "mcp/tools/routing.hpp"

#include <fmt/format.h>

#include "mcp/tools/tool_slots.hpp"

namespace mcp::tools {

namespace {

using enum ArgumentSet;

constexpr ToolRoute kRoutes[] = {
    {"set_context", Context, nullptr},
    {"get_context", Context, nullptr},
    {"get_selected_node", St, get_selected_node},
    {"get_selected_capture", St, get_selected_capture},
    {"list_sessions", St, list_sessions},
    {"get_tree", S, get_tree},
    {"get_results", S, get_results},
    {"set_table_columns", S, set_table_columns},
    {"set_table_sort", S, set_table_sort},
    {"get_node_stats", S, get_node_stats},
    {"sample_results", S, sample_results},
    {"test_regex", A, test_regex},
    {"get_unique_values", S, get_unique_values},
    {"get_numeric_stats", S, get_numeric_stats},
    {"add_search", S, add_search},
    {"run_search", S, run_search},
    {"run_all_nodes", S, run_all_nodes},
    {"get_run_status", SA, get_run_status},
    {"add_transformation", S, add_transformation},
    {"list_transformations", S, list_transformations},
    {"move_transformation", S, move_transformation},
    {"edit_transformation", S, edit_transformation},
    {"remove_transformation", S, remove_transformation},
    {"update_node", S, update_node},
    {"set_node_range", S, set_node_range},
    {"set_node_window", S, set_node_window},
    {"set_node_context", S, set_node_context},
    {"clone_node", S, clone_node},
    {"delete_node", S, delete_node},
    {"enable_node", S, enable_node},
    {"focus_node", S, focus_node},
    {"add_marker", S, add_marker},
    {"list_markers", S, list_markers},
    {"delete_marker", S, delete_marker},
    {"update_marker", S, update_marker},
    {"set_replacement", S, set_replacement},
    {"set_summary", S, set_summary},
    {"add_chart", S, add_chart},
    {"add_graph", S, add_graph},
    {"set_graph_config", S, set_graph_config},
    {"list_batch_workspaces", St, list_batch_workspaces},
    {"add_search_to_batch", SA, add_search_to_batch},
    {"get_aggregate_results", SA, get_aggregate_results},
    {"get_chart_data", S, get_chart_data},
    {"peek_file_lines", S, peek_file_lines},
    {"wait_until_idle", S, wait_until_idle},
    {"add_report", S, add_report},
    {"set_template_doc", S, set_template_doc},
    {"generate_report", S, generate_report},
    {"save_session", S, save_session},
    {"load_session", S, load_session},
};

static_assert(std::size(kRoutes) == 51);

}  // namespace

std::span<const ToolRoute> routing_table() { return kRoutes; }

const ToolRoute* find_route(std::string_view name) {
  for (const ToolRoute& route : kRoutes)
    if (route.name == name) return &route;
  return nullptr;
}

std::string not_available_text(std::string_view name) { return fmt::format("Tool {} is not available yet", name); }

}  // namespace mcp::tools
