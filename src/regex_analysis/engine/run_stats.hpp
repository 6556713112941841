// The statistics of one engine run: warnings that let nodes go on, counters
// of regular-expression and action operations and of result rows, the
// elapsed time, report counts (filled by the caller) and the cancel mark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace regex_analysis::engine {

struct RunStats {
  std::vector<std::string> warnings;
  std::uint64_t regexOps = 0;
  std::uint64_t actionOps = 0;
  std::uint64_t elapsedMs = 0;
  std::uint64_t totalResults = 0;
  std::uint64_t reportsGenerated = 0;
  std::uint64_t reportsFailed = 0;
  bool cancelled = false;

  bool operator==(const RunStats&) const = default;
};

}  // namespace regex_analysis::engine
