// A value behind one mutex that can be poisoned: when code holding the lock
// for writing leaves by an exception, the value may be half changed, so the
// lock is marked poisoned and every later lock attempt answers the error
// text that commands report as "Lock error: {}". Code that only reads takes
// the read lock, which hands the value out as const: a reader that fails
// (an allocation refused under a memory limit) leaves the value as it was,
// and the lock stays usable.
#pragma once

#include <exception>
#include <expected>
#include <mutex>
#include <string>

namespace util {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(Guarded& g) : g_(&g), lock_(g.mutex_), exceptions_(std::uncaught_exceptions()) {}
    Lock(Lock&&) = default;
    ~Lock() {
      if (g_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) g_->poisoned_ = true;
    }
    T& operator*() { return g_->value_; }
    T* operator->() { return &g_->value_; }

   private:
    Guarded* g_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  // The value as const: leaving by an exception never poisons it.
  class ReadLock {
   public:
    explicit ReadLock(Guarded& g) : g_(&g), lock_(g.mutex_) {}
    const T& operator*() const { return g_->value_; }
    const T* operator->() const { return &g_->value_; }

   private:
    Guarded* g_;
    std::unique_lock<std::mutex> lock_;
  };

  template <class... A>
  explicit Guarded(A&&... args) : value_(std::forward<A>(args)...) {}

  // The lock, or the poisoned-lock text.
  std::expected<Lock, std::string> lock() {
    Lock l(*this);
    if (poisoned_) return std::unexpected(std::string(kPoisonedLock));
    return l;
  }
  // "Lock error: {}" for commands.
  std::expected<Lock, std::string> lock_for_command() { return for_command(lock()); }
  // The read lock, or the poisoned-lock text: a value that a writer left
  // half changed is not read either.
  std::expected<ReadLock, std::string> read() {
    ReadLock l(*this);
    if (poisoned_) return std::unexpected(std::string(kPoisonedLock));
    return l;
  }
  std::expected<ReadLock, std::string> read_for_command() { return for_command(read()); }
  // The lock even when poisoned, for code that must not fail (giving back
  // what a holder had lent out).
  Lock lock_even_if_poisoned() { return Lock(*this); }

 private:
  template <class L>
  static std::expected<L, std::string> for_command(std::expected<L, std::string> l) {
    if (!l) return std::unexpected("Lock error: " + l.error());
    return l;
  }

  std::mutex mutex_;
  T value_;
  bool poisoned_ = false;
};

}  // namespace util
