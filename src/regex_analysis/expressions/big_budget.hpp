// The memory budget of a node's big integers: the bytes its BigInt-mode
// results hold in its rows plus those its evaluations hold while they run.
// Every operation reserves what it may need before it calls GMP.
#pragma once

#include <atomic>
#include <cstdint>

namespace regex_analysis::expressions {

// What one node's big integers may hold at once (a choice of ours).
inline constexpr std::uint64_t kNodeBigIntBytes = 256ull << 20;

// Shared by every thread that runs rows of one node.
class BigBudget {
 public:
  explicit BigBudget(std::uint64_t limit = kNodeBigIntBytes) : limit_(limit) {}
  BigBudget(const BigBudget&) = delete;
  BigBudget& operator=(const BigBudget&) = delete;

  // Takes `bytes` when they fit under the limit with what is held; false
  // (nothing taken) otherwise.
  bool reserve(std::uint64_t bytes);
  // Gives back bytes reserved before.
  void release(std::uint64_t bytes);
  std::uint64_t held() const { return held_.load(std::memory_order_relaxed); }
  std::uint64_t limit() const { return limit_; }

 private:
  const std::uint64_t limit_;
  std::atomic<std::uint64_t> held_{0};
};

}  // namespace regex_analysis::expressions
