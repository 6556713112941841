// Debug records: short single-line texts that parts of the program form for
// whoever looks at a run from outside. No sink is installed by default, and
// then a record is not even formatted; SABLEMOOR_DEBUG=1 sends them to stderr.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <fmt/std.h>

namespace util::debug_log {

// Where formed records go: the target names the code that made the record.
using Sink = void (*)(std::string_view target, std::string_view record);

// The name of the environment switch read once, on the first use.
inline constexpr const char* kSwitch = "SABLEMOOR_DEBUG";

// The sink a value of the switch asks for: the standard-error sink for any
// value but none, the empty text and "0"; otherwise none.
Sink sink_for_switch(const char* value) noexcept;

// Writes the record to standard error as one line, in one write; a line
// break inside it is written as a backslash and "n" (or "r").
void stderr_sink(std::string_view target, std::string_view record) noexcept;

// The sink in place (none unless the switch or `set_sink` put one there).
Sink current_sink() noexcept;

// Puts `sink` in place (nullptr removes it) and answers the one before.
Sink set_sink(Sink sink) noexcept;

inline bool enabled() noexcept { return current_sink() != nullptr; }

// Forms the record and hands it to the sink, only when one is in place.
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  const Sink sink = current_sink();
  if (sink == nullptr) return;
  const std::string record = fmt::format(format, std::forward<Args>(args)...);
  sink(target, record);
}

}  // namespace util::debug_log
