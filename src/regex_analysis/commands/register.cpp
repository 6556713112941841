// All groups of analysis-session commands, in one call for the start-up.
#include "regex_analysis/commands/register.hpp"

#include "regex_analysis/commands/report_pdf_commands.hpp"

namespace regex_analysis::commands {

// Passes the one registry by reference through the groups in turn. A group becomes available
// through this function only if it has a call here, so a new one needs a declaration and a line
// below. The report-PDF group is not declared in register.hpp, hence the extra include above.
void register_regex_analysis_commands(command_layer::CommandRegistry& registry) {
  register_session_commands(registry);
  register_tree_commands(registry);
  register_action_marker_commands(registry);
  register_variable_macro_commands(registry);
  register_pattern_test_commands(registry);
  register_pattern_tool_commands(registry);
  register_filter_file_commands(registry);
  register_workspace_commands(registry);
  register_result_commands(registry);
  register_run_commands(registry);
  register_graph_commands(registry);
  register_report_commands(registry);
  register_table_view_commands(registry);
  register_export_commands(registry);
  register_report_pdf_commands(registry);
}

}  // namespace regex_analysis::commands
