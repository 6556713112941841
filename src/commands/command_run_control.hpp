// The registry of running external commands: one shared cancel flag per run
// id. It lives in the shared state behind one mutex (`util::Guarded`), which
// is held only to register, cancel and remove a run, never while it runs.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>

#include "util/guarded.hpp"

namespace commands::file_commands {

struct CommandRunControl {
  std::unordered_map<std::string, std::shared_ptr<std::atomic<bool>>> runs;

  // Removes the run id; no effect when it is not registered.
  void clear(const std::string& run_id) { runs.erase(run_id); }
  // Cancels every run: the program is ending.
  void cancel_all() {
    for (auto& [id, flag] : runs)
      if (flag) flag->store(true);
  }
};

using CommandRunRegistry = util::Guarded<CommandRunControl>;

}  // namespace commands::file_commands
