// The shared byte count of a node's big integers.
#include "regex_analysis/expressions/big_budget.hpp"

namespace regex_analysis::expressions {

bool BigBudget::reserve(std::uint64_t bytes) {
  std::uint64_t now = held_.load(std::memory_order_relaxed);
  do {
    if (bytes > limit_ || now > limit_ - bytes) return false;
  } while (!held_.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
  return true;
}

void BigBudget::release(std::uint64_t bytes) { held_.fetch_sub(bytes, std::memory_order_relaxed); }

}  // namespace regex_analysis::expressions
