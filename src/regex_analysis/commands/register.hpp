// Registration of the analysis-session commands (`ra_`) with the command
// registry, one group of commands per file of this folder.
#pragma once

#include "command_layer/command_registry.hpp"

namespace regex_analysis::commands {

void register_regex_analysis_commands(command_layer::CommandRegistry& registry);

// The groups, each registered by its own file.
void register_session_commands(command_layer::CommandRegistry& registry);
void register_tree_commands(command_layer::CommandRegistry& registry);
void register_action_marker_commands(command_layer::CommandRegistry& registry);
void register_variable_macro_commands(command_layer::CommandRegistry& registry);
void register_pattern_test_commands(command_layer::CommandRegistry& registry);
void register_pattern_tool_commands(command_layer::CommandRegistry& registry);
void register_filter_file_commands(command_layer::CommandRegistry& registry);
void register_workspace_commands(command_layer::CommandRegistry& registry);
void register_result_commands(command_layer::CommandRegistry& registry);
void register_run_commands(command_layer::CommandRegistry& registry);
void register_graph_commands(command_layer::CommandRegistry& registry);
void register_report_commands(command_layer::CommandRegistry& registry);
void register_table_view_commands(command_layer::CommandRegistry& registry);
void register_export_commands(command_layer::CommandRegistry& registry);

}  // namespace regex_analysis::commands
