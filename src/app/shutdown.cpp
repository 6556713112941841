#include "app/shutdown.hpp"

#include <memory>
#include <mutex>

#include "command_layer/command_lanes.hpp"
#include "commands/command_run_control.hpp"
#include "file_model/line_indexes.hpp"
#include "regex_analysis/model/run_control.hpp"
#include "shell/headless_host.hpp"

namespace app {

namespace {
// Whether the end has begun, in the shared state.
struct EndOnce {
  std::mutex mutex;
  bool begun = false;
};
}  // namespace

void shut_down(command_layer::SharedState& state) {
  // A signal's end and the page's exit_app may meet: the second waits for
  // the first and then finds nothing left to do.
  const auto once = state.share_or_make<EndOnce>();
  std::lock_guard lock(once->mutex);
  if (once->begun) return;
  once->begun = true;
  shell::stop_headless_host();
  auto* lanes = state.find<command_layer::CommandLanes>();
  if (lanes) lanes->close();  // queued calls answer "the program is shutting down"
  if (auto* runs = state.find<regex_analysis::model::run_control::SharedRunControl>())
    if (auto lock = runs->lock()) (*lock)->cancel_all();
  if (auto* commands = state.find<commands::file_commands::CommandRunRegistry>())
    if (auto lock = commands->lock()) (*lock)->cancel_all();
  if (lanes) lanes->shutdown();
  if (auto* indexes = state.find<file_model::line_indexes::LineIndexes>()) indexes->sidecars.shutdown();
}

}  // namespace app
