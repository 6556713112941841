// The catalogue is written family by family; each function appends its
// family's entries, in catalogue order, to the list being built.
#pragma once

#include <vector>

#include "mcp/mcp_tool.hpp"

namespace mcp::tools {

using ToolList = std::vector<protocol::McpTool>;

void append_inspection_tools(ToolList& out);          // 1-14
void append_search_tools(ToolList& out);              // 15-18
void append_add_transformation_tool(ToolList& out);   // 19
void append_transformation_tools(ToolList& out);      // 20-23
void append_node_editing_tools(ToolList& out);        // 24-31
void append_marker_and_label_tools(ToolList& out);    // 32-37
void append_chart_batch_peek_tools(ToolList& out);    // 38-46
void append_report_and_file_tools(ToolList& out);     // 47-51

}  // namespace mcp::tools
