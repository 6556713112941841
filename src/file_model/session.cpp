#include "file_model/session.hpp"

#include <fmt/format.h>

#include "util/guarded.hpp"

namespace file_model::session {

TextBuffer* SessionState::get(const std::string& file_id) {
  auto it = buffers.find(file_id);
  return it == buffers.end() ? nullptr : it->second.get();
}

BufferPtr SessionState::remove(const std::string& file_id) {
  BufferPtr out;
  if (auto it = buffers.find(file_id); it != buffers.end()) {
    out = std::move(it->second);
    buffers.erase(it);
  }
  if (auto it = detach_counts.find(file_id); it != detach_counts.end() && it->second > 0)
    closed_while_detached.insert(file_id);
  return out;
}

void SessionState::register_buffer(const std::string& file_id, BufferPtr buffer) {
  closed_while_detached.erase(file_id);
  buffers[file_id] = std::move(buffer);
}

BufferPtr SessionState::detach_for_run(const std::string& file_id) {
  auto it = buffers.find(file_id);
  if (it == buffers.end()) return nullptr;
  BufferPtr out = std::move(it->second);
  buffers.erase(it);
  ++detach_counts[file_id];
  return out;
}

BufferPtr SessionState::reinsert_after_run(const std::string& file_id, BufferPtr buffer) {
  if (auto it = detach_counts.find(file_id); it != detach_counts.end()) {
    if (it->second <= 1) detach_counts.erase(it);
    else --it->second;
  }
  if (closed_while_detached.erase(file_id) > 0) return buffer;
  buffers[file_id] = std::move(buffer);
  return nullptr;
}

std::expected<DetachedBufferGuard, std::string> DetachedBufferGuard::detach(std::shared_ptr<SessionRegistry> registry,
                                                                            std::string file_id) {
  BufferPtr buffer;
  {
    auto lock = registry->lock_for_command();
    if (!lock) return std::unexpected(lock.error());
    buffer = (*lock)->detach_for_run(file_id);
  }
  if (!buffer) return std::unexpected(fmt::format(fmt::runtime(kBufferNotAvailable), file_id));
  return DetachedBufferGuard(std::move(file_id), std::move(registry), std::move(buffer));
}

DetachedBufferGuard& DetachedBufferGuard::operator=(DetachedBufferGuard&& other) noexcept {
  if (this != &other) {
    give_back();
    file_id_ = std::move(other.file_id_);
    registry_ = std::move(other.registry_);
    lent_buffer_ = std::move(other.lent_buffer_);
  }
  return *this;
}

void DetachedBufferGuard::give_back() {
  if (!lent_buffer_ || !registry_) return;
  BufferPtr buffer = std::move(lent_buffer_);
  auto lock = registry_->lock_even_if_poisoned();
  BufferPtr discard = lock->reinsert_after_run(file_id_, std::move(buffer));
  discard.reset();  // before the lock is released
}

}  // namespace file_model::session
