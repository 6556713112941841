// A report's work ends early once the flag its generation was handed is set
// (its caller has gone, its session was removed or its report node
// deleted): the roads read it per row and per page and then answer the
// stopped text, and the outcome is written nowhere.
#pragma once

#include <atomic>

namespace regex_analysis::reports {

inline constexpr const char* kReportStopped = "Report generation stopped: its caller, session or report is gone";

inline bool report_stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

}  // namespace regex_analysis::reports
