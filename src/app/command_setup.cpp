#include "app/command_setup.hpp"

#include "app/launch_commands.hpp"
#include "app/test_mode.hpp"
#include "command_layer/command_lanes.hpp"
#include "command_layer/runtime.hpp"
#include "commands/log_file_commands.hpp"
#include "commands/prefs_setup.hpp"
#include "commands/search_and_external_setup.hpp"
#include "commands/prefs_commands.hpp"
#include "file_model/line_indexes.hpp"
#include "file_model/session.hpp"
#include "mcp/commands.hpp"
#include "mcp/lifecycle.hpp"
#include "pdf/report_pdf_output.hpp"
#include "regex_analysis/commands/register.hpp"
#include "regex_analysis/model/run_control.hpp"
#include "regex_analysis/session/sessions.hpp"
#include "regex_analysis/commands/spill_file_ledger.hpp"
#include "regex_analysis/commands/actions_commands.hpp"
#include "regex_analysis/spill/launch_lock.hpp"
#include "util/cpu_pool.hpp"
#include "util/thread_pool.hpp"

namespace app {

void build_shared_state(command_layer::SharedState& state, const cli_launch::LaunchConfig& config) {
  state.put(std::make_shared<file_model::session::SessionRegistry>());
  state.put(std::make_shared<file_model::line_indexes::LineIndexes>());
  commands::put_command_run_registry(state);
  state.put(std::make_shared<regex_analysis::session::SharedSessions>());
  state.put(std::make_shared<regex_analysis::model::run_control::SharedRunControl>());
  state.put(std::make_shared<regex_analysis::commands::SpillFileLedger>());
  state.put(std::make_shared<regex_analysis::spill::LaunchLocks>());
  state.put(std::make_shared<cli_launch::LaunchConfig>(config));
  auto test_port = std::make_shared<test_mode::PortCell>();
  test_port->set(config.test_mode_port);
  state.put(std::move(test_port));
  // The one CPU pool and the command lanes beside it: the shared state owns
  // them, the lower areas reach the pool.
  auto pool = std::make_shared<util::thread_pool::ThreadPool>(util::thread_pool::pool_bound(), "cpu-pool");
  util::thread_pool::install_cpu_pool(pool);
  state.put(pool);
  state.put(std::make_shared<command_layer::CommandLanes>(std::move(pool)));
  // The resource folder, recorded by the window's set-up hook, the font
  // sets that PDF documents borrow their faces from, and the PDF renderer
  // that finds the bundled fonts there.
  auto resources = std::make_shared<pdf_builder::ResourceFolder>();
  state.put(resources);
  auto fonts = std::make_shared<pdf_builder::FontSets>();
  state.put(fonts);
  state.put<regex_analysis::reports::PdfOutput>(std::make_shared<pdf::ReportPdfOutput>(resources, fonts));
  // A saved allow-non-local switch reaches a running agent server at once.
  state.put(std::make_shared<commands::prefs_commands::AllowNonLocalOllamaReceiver>(
      [&state](bool allow) { mcp::set_allow_non_local_ollama(state, allow); }));
}

void register_all_commands(command_layer::CommandRegistry& registry) {
  register_launch_commands(registry);
  commands::register_prefs_area_commands(registry);
  test_mode::register_test_mode_commands(registry);
  commands::register_log_file_commands(registry);
  commands::register_search_and_external_commands(registry);
  regex_analysis::commands::register_actions_commands(registry);
  regex_analysis::commands::register_regex_analysis_commands(registry);
  mcp::register_mcp_commands(registry);
}

}  // namespace app
