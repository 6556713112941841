// A value behind one mutex that can be poisoned: when code holding the lock
// leaves by an exception, the lock is marked poisoned and every later lock
// attempt answers the error text that commands report as "Lock error: {}".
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

  template <class... A>
  explicit Guarded(A&&... args) : value_(std::forward<A>(args)...) {}

  // The lock, or the poisoned-lock text.
  std::expected<Lock, std::string> lock() {
    Lock l(*this);
    if (poisoned_) return std::unexpected(std::string(kPoisonedLock));
    return l;
  }
  // "Lock error: {}" for commands.
  std::expected<Lock, std::string> lock_for_command() {
    auto l = lock();
    if (!l) return std::unexpected("Lock error: " + l.error());
    return l;
  }
  // The lock even when poisoned, for code that must not fail (giving back
  // what a holder had lent out).
  Lock lock_even_if_poisoned() { return Lock(*this); }

 private:
  std::mutex mutex_;
  T value_;
  bool poisoned_ = false;
};

}  // namespace util
