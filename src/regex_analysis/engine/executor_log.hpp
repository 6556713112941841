// The executor's debug records: formed only when the debug log has a sink
// (util/debug_log.hpp), under the executor's own target.
#pragma once

#include <string_view>
#include <thread>
#include <utility>

#include "util/debug_log.hpp"

namespace regex_analysis::engine {

inline constexpr std::string_view kLogTarget = "wox_loomwright_lib::regex_analysis::executor";

template <typename... Args>
void log_debug(fmt::format_string<Args...> format, Args&&... args) {
  util::debug_log::debug(kLogTarget, format, std::forward<Args>(args)...);
}

}  // namespace regex_analysis::engine
