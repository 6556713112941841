// Per-session run control: the shared cancel flag a run polls (set without
// any lock) and the latest progress text of the session's run.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "util/guarded.hpp"

namespace regex_analysis::model::run_control {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

class RunControlState {
 public:
  // The session's flag; a new one, false, when it has none.
  CancelFlag get_or_create(const std::string& sessionId);
  // Sets every session's flag: the program is ending.
  void cancel_all();
  std::optional<std::string> get_status(const std::string& sessionId) const;
  void set_status(const std::string& sessionId, std::string text);
  void clear_status(const std::string& sessionId);

 private:
  std::unordered_map<std::string, CancelFlag> cancelFlags_;
  std::unordered_map<std::string, std::string> statusTexts_;
};

// Run control as the shared state holds it: behind one poisonable lock.
using SharedRunControl = util::Guarded<RunControlState>;

}  // namespace regex_analysis::model::run_control
