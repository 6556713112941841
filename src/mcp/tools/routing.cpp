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
    {"set_replacement", S, nullptr},
    {"set_summary", S, nullptr},
    {"add_chart", S, nullptr},
    {"add_graph", S, nullptr},
    {"set_graph_config", S, nullptr},
    {"list_batch_workspaces", St, nullptr},
    {"add_search_to_batch", SA, nullptr},
    {"get_aggregate_results", SA, nullptr},
    {"get_chart_data", S, nullptr},
    {"peek_file_lines", S, nullptr},
    {"wait_until_idle", S, nullptr},
    {"add_report", S, nullptr},
    {"set_template_doc", S, nullptr},
    {"generate_report", S, nullptr},
    {"save_session", S, nullptr},
    {"load_session", S, nullptr},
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
