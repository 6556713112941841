// What a road that answers from a tree's rows checks after its work: the
// logs the tree's rows read their lines from, with the reads each had when
// the road began. A log read since then that was truncated or rewritten in
// place makes the road's answer the error naming the change; rows kept in
// their own store (and values derived from them before) keep answering.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "regex_analysis/model/log_text.hpp"

namespace regex_analysis::model {

class RegexTree;

class LogWatch {
 public:
  LogWatch() = default;
  explicit LogWatch(const RegexTree& tree);

  // The change of the first log read since the watch began, if one was
  // changed in place. A read by another road at the same time counts too:
  // the log was then changed under a read all the same.
  std::expected<void, std::string> check() const;

  // `answer` as it is, or the change when it succeeded over a changed log.
  template <class T>
  T checked(T answer) const {
    if (!answer) return answer;
    if (auto unchanged = check(); !unchanged) return std::unexpected(unchanged.error());
    return answer;
  }

 private:
  std::vector<std::pair<std::shared_ptr<const LogText>, std::uint64_t>> logs_;
};

}  // namespace regex_analysis::model
