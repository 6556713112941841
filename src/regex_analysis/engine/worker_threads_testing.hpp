// For tests only: a hook called on every worker thread before it starts its
// branch, to make a worker throw or to line workers up.
#pragma once

#include <string>

#include "regex_analysis/engine/worker_threads.hpp"

namespace regex_analysis::executor {

using WorkerStartHook = void (*)(WorkerKind kind, const std::string& branch_id);
void set_worker_start_hook(WorkerStartHook hook);

}  // namespace regex_analysis::executor
