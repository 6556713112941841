// The operating system's error text in the form the spill store's messages
// carry: "text (os error N)".
#pragma once

#include <cstring>
#include <string>

#include <fmt/format.h>

namespace regex_analysis::disk_results {

inline std::string os_error(int err) {
  return fmt::format("{} (os error {})", std::strerror(err), err);
}

}  // namespace regex_analysis::disk_results
