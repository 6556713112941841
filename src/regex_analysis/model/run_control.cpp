/*
 * Keeps two independent maps keyed by session id: cancel flags, handed out as shared pointers, and
 * progress texts. Neither map has locking of its own, so access from several threads goes through
 * the SharedRunControl guard.
 */
#include "regex_analysis/model/run_control.hpp"

namespace regex_analysis::model::run_control {

CancelFlag RunControlState::get_or_create(const std::string& sessionId) {
  // For a new id, operator[] inserts a null pointer, which the next line replaces.
  auto& flag = cancelFlags_[sessionId];
  if (!flag) flag = std::make_shared<std::atomic<bool>>(false);
  return flag;
}

void RunControlState::cancel_all() {
  for (auto& [id, flag] : cancelFlags_)
    if (flag) flag->store(true);
}

std::optional<std::string> RunControlState::get_status(const std::string& sessionId) const {
  auto it = statusTexts_.find(sessionId);
  if (it == statusTexts_.end()) return std::nullopt;
  return it->second;
}

void RunControlState::set_status(const std::string& sessionId, std::string text) {
  statusTexts_[sessionId] = std::move(text);
}

void RunControlState::clear_status(const std::string& sessionId) { statusTexts_.erase(sessionId); }

}  // namespace regex_analysis::model::run_control
