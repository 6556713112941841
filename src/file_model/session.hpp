// The open-file registry: every open text source under its file id, shared
// behind one mutex, and the protocol that lends a source's buffer to an
// analysis run (taken out under the lock, used without it, given back).
#pragma once

#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "file_model/buffer_trait.hpp"

namespace file_model::session {

using buffer_trait::TextBuffer;
using BufferPtr = std::unique_ptr<TextBuffer>;

struct SessionState {
  std::unordered_map<std::string, BufferPtr> buffers;
  std::unordered_set<std::string> closed_while_detached;
  std::unordered_map<std::string, std::uint64_t> detach_counts;

  // The registered buffer, or null (also while it is lent to a run).
  TextBuffer* get(const std::string& file_id);
  // Takes the buffer out for the caller to discard; marks a lent id closed.
  BufferPtr remove(const std::string& file_id);
  // Registers a newly opened or rebuilt source, replacing any under the id.
  void register_buffer(const std::string& file_id, BufferPtr buffer);
  // Lending protocol (see DetachedBufferGuard).
  BufferPtr detach_for_run(const std::string& file_id);
  // Null when the buffer was registered again; the buffer itself when the
  // source was closed meanwhile and the caller must discard it.
  BufferPtr reinsert_after_run(const std::string& file_id, BufferPtr buffer);
};

// The shared registry: a SessionState behind one poisonable mutex. Start-up
// puts one in the shared state (`state.share<SessionRegistry>()`).
class SessionRegistry {
 public:
  class Lock {
   public:
    explicit Lock(SessionRegistry& r) : r_(&r), lock_(r.mutex_), exceptions_(std::uncaught_exceptions()) {}
    Lock(Lock&&) = default;
    ~Lock() {
      if (r_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) r_->poisoned_ = true;
    }
    SessionState& operator*() { return r_->state_; }
    SessionState* operator->() { return &r_->state_; }

   private:
    SessionRegistry* r_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  // The lock, or the poisoned-lock text.
  std::expected<Lock, std::string> lock();
  // The same with "Lock error: {}".
  std::expected<Lock, std::string> lock_for_command();
  // The lock even when poisoned (giving a buffer back must not fail).
  Lock lock_even_if_poisoned() { return Lock(*this); }
  bool poisoned() const { return poisoned_; }

 private:
  std::mutex mutex_;
  SessionState state_;
  bool poisoned_ = false;
};

inline constexpr const char* kFileNotFound = "File not found: {}";

// Runs `fn(TextBuffer&)` on the buffer registered as `file_id` under the
// registry's lock ("Lock error: {}" when it is poisoned); without such a
// buffer it answers `not_found` ("... {}") with the id. `fn` answers a
// std::expected with a string error.
template <class Fn>
std::invoke_result_t<Fn&, TextBuffer&> with_buffer(SessionRegistry& registry, const std::string& file_id,
                                                   std::string_view not_found, Fn&& fn) {
  auto lock = registry.lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  TextBuffer* buffer = (*lock)->get(file_id);
  if (!buffer) return std::unexpected(fmt::format(fmt::runtime(not_found), file_id));
  return fn(*buffer);
}

inline constexpr const char* kBufferNotAvailable =
    "File buffer not available for '{}' (another run may be active, or the file was closed).";

// A buffer on loan to a run. Destroying the guard gives the buffer back as
// `commit` does, so a run that fails early still returns it.
class DetachedBufferGuard {
 public:
  static std::expected<DetachedBufferGuard, std::string> detach(std::shared_ptr<SessionRegistry> registry,
                                                                std::string file_id);
  DetachedBufferGuard(DetachedBufferGuard&&) noexcept = default;
  DetachedBufferGuard& operator=(DetachedBufferGuard&& other) noexcept;
  ~DetachedBufferGuard() { give_back(); }

  // Gives the buffer back now; later calls and the destructor do nothing.
  void commit() { give_back(); }

  TextBuffer* lent_buffer() { return lent_buffer_.get(); }
  TextBuffer& operator*() { return *lent_buffer_; }
  TextBuffer* operator->() { return lent_buffer_.get(); }
  const std::string& file_id() const { return file_id_; }

 private:
  DetachedBufferGuard(std::string id, std::shared_ptr<SessionRegistry> r, BufferPtr b)
      : file_id_(std::move(id)), registry_(std::move(r)), lent_buffer_(std::move(b)) {}
  void give_back();
  std::string file_id_;
  std::shared_ptr<SessionRegistry> registry_;
  BufferPtr lent_buffer_;
};

}  // namespace file_model::session
