/*
 * Ties each tool name to the arguments it may rely on, the lane it runs on and the function that
 * does the work, in one constant table. A caller looks a name up with find_route: a null pointer
 * means the name is unknown, while a row with a null `run` is a known tool with no function in its
 * slot. The rows have static storage and never change, so the returned pointers and spans stay
 * valid for the whole program and can be read from several threads without a lock.
 */
#include "mcp/tools/routing.hpp"

#include <fmt/format.h>

#include "mcp/tools/tool_slots.hpp"

namespace mcp::tools {

namespace {

using enum ArgumentSet;
using enum ToolLane;

// The two Context rows have a null `run` because the dispatcher runs them, so check `receives`
// before taking null to mean unavailable. run_search is Short because it only starts the run,
// which then goes on in the pool.
constexpr ToolRoute kRoutes[] = {
    {"set_context", Context, Short, nullptr},
    {"get_context", Context, Quick, nullptr},
    {"get_selected_node", St, Quick, get_selected_node},
    {"get_selected_capture", St, Quick, get_selected_capture},
    {"list_sessions", St, Quick, list_sessions},
    {"get_tree", S, Short, get_tree},
    {"get_results", S, Short, get_results},
    {"set_table_columns", S, Short, set_table_columns},
    {"set_table_sort", S, Long, set_table_sort},
    {"get_node_stats", S, Short, get_node_stats},
    {"sample_results", S, Short, sample_results},
    {"test_regex", A, Short, test_regex},
    {"get_unique_values", S, Long, get_unique_values},
    {"get_numeric_stats", S, Long, get_numeric_stats},
    {"add_search", S, Short, add_search},
    {"run_search", S, Short, run_search},
    {"run_all_nodes", S, Short, run_all_nodes},
    {"get_run_status", SA, Quick, get_run_status},
    {"add_transformation", S, Short, add_transformation},
    {"list_transformations", S, Short, list_transformations},
    {"move_transformation", S, Short, move_transformation},
    {"edit_transformation", S, Short, edit_transformation},
    {"remove_transformation", S, Short, remove_transformation},
    {"update_node", S, Short, update_node},
    {"set_node_range", S, Short, set_node_range},
    {"set_node_window", S, Short, set_node_window},
    {"set_node_context", S, Short, set_node_context},
    {"clone_node", S, Short, clone_node},
    {"delete_node", S, Short, delete_node},
    {"enable_node", S, Short, enable_node},
    {"focus_node", S, Short, focus_node},
    {"add_marker", S, Short, add_marker},
    {"list_markers", S, Short, list_markers},
    {"delete_marker", S, Short, delete_marker},
    {"update_marker", S, Short, update_marker},
    {"set_replacement", S, Short, set_replacement},
    {"set_summary", S, Short, set_summary},
    {"add_chart", S, Short, add_chart},
    {"add_graph", S, Short, add_graph},
    {"set_graph_config", S, Short, set_graph_config},
    {"list_batch_workspaces", St, Quick, list_batch_workspaces},
    {"add_search_to_batch", SA, Long, add_search_to_batch},
    {"get_aggregate_results", SA, Long, get_aggregate_results},
    {"get_chart_data", S, Long, get_chart_data},
    {"peek_file_lines", S, Short, peek_file_lines},
    {"wait_until_idle", S, Wait, wait_until_idle},
    {"add_report", S, Short, add_report},
    {"set_template_doc", S, Short, set_template_doc},
    {"generate_report", S, Long, generate_report},
    {"save_session", S, Long, save_session},
    {"load_session", S, Long, load_session},
};

// Adding or removing a row stops the build until this number is changed too. It does not catch a
// repeated name.
static_assert(std::size(kRoutes) == 51);

}  // namespace

std::span<const ToolRoute> routing_table() { return kRoutes; }

// The match is exact and case-sensitive, and the first row wins, so a second row of the same name
// could never be reached.
const ToolRoute* find_route(std::string_view name) {
  // Iterates by reference because the address of the row is returned; a copy would be gone after
  // the loop.
  for (const ToolRoute& route : kRoutes)
    if (route.name == name) return &route;
  return nullptr;
}

// Does not look the name up, so it is put into the text as given.
std::string not_available_text(std::string_view name) { return fmt::format("Tool {} is not available yet", name); }

}  // namespace mcp::tools
