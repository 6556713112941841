// For tests: catches the debug records formed while it lives, in the order
// they were handed over, with their targets; puts the previous sink back.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "util/debug_log.hpp"

namespace util::debug_log {

class CapturedRecords {
 public:
  CapturedRecords() { previous_ = set_sink(&CapturedRecords::take); }
  ~CapturedRecords() {
    set_sink(previous_);
    std::lock_guard lock(mutex());
    store().clear();
  }
  CapturedRecords(const CapturedRecords&) = delete;
  CapturedRecords& operator=(const CapturedRecords&) = delete;

  // Every (target, record) pair so far.
  std::vector<std::pair<std::string, std::string>> records() const {
    std::lock_guard lock(mutex());
    return store();
  }

  // The records whose text begins with `prefix`.
  std::vector<std::string> starting_with(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& [target, record] : records())
      if (record.starts_with(prefix)) out.push_back(record);
    return out;
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::pair<std::string, std::string>>& store() {
    static std::vector<std::pair<std::string, std::string>> s;
    return s;
  }
  static void take(std::string_view target, std::string_view record) {
    std::lock_guard lock(mutex());
    store().emplace_back(std::string(target), std::string(record));
  }
  Sink previous_ = nullptr;
};

}  // namespace util::debug_log
