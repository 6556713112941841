/*
 * Builds the tool list by letting each family append to one vector, so the order of these calls is
 * the order of the catalogue.
 */
#include "mcp/tools/catalogue.hpp"

#include "mcp/tools/catalogue_families.hpp"

namespace mcp::tools {

std::vector<protocol::McpTool> all_tools() {
  ToolList tools;
  tools.reserve(51);
  append_inspection_tools(tools);
  append_search_tools(tools);
  append_add_transformation_tool(tools);
  append_transformation_tools(tools);
  append_node_editing_tools(tools);
  append_marker_and_label_tools(tools);
  append_chart_batch_peek_tools(tools);
  append_report_and_file_tools(tools);
  return tools;
}

}  // namespace mcp::tools
