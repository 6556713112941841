// The bound on what one report's tokens and variables may expand to: a
// template of a few kilobytes can name a long variable or a block of long
// rows many times over, and the text it makes must not take the program's
// memory. Every road checks its text against the bound as the text grows,
// so a report past it fails with a clear text before the memory is taken.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace regex_analysis::reports {

// 64 MiB: thousands of pages of text, far above any report meant to be read.
inline constexpr std::size_t kReportExpansionCap = std::size_t{64} << 20;

inline constexpr const char* kReportTooLarge = "Report too large: its tokens and variables expand past 64 MiB";

// Thrown by the expansion; the report worker turns it into the report's
// failure.
struct ReportTooLarge : std::length_error {
  ReportTooLarge() : std::length_error(kReportTooLarge) {}
};

// Throws ReportTooLarge when a text of `size` bytes passes the bound.
inline void check_report_size(std::size_t size) {
  if (size > kReportExpansionCap) throw ReportTooLarge();
}

}  // namespace regex_analysis::reports
