/*
 * One atomic function pointer holds the sink, and its first use reads the environment switch to
 * fill it.
 */
#include "util/debug_log.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "util/fd_io.hpp"

namespace util::debug_log {

namespace {

std::atomic<Sink>& slot() noexcept {
  // A local static is initialised once even when several threads arrive together; changing the
  // environment afterwards has no effect.
  static std::atomic<Sink> sink{sink_for_switch(std::getenv(kSwitch))};
  return sink;
}

}  // namespace

Sink sink_for_switch(const char* value) noexcept {
  if (value == nullptr || *value == '\0' || std::strcmp(value, "0") == 0) return nullptr;
  return &stderr_sink;
}

void stderr_sink(std::string_view /*target*/, std::string_view record) noexcept {
  std::string line;
  // Building the line may fail to allocate, and an exception leaving a noexcept function would end
  // the program, so the record is dropped instead.
  try {
    line.reserve(record.size() + 1);
    for (const char c : record) {
      if (c == '\n') line += "\\n";
      else if (c == '\r') line += "\\r";
      else line.push_back(c);
    }
    line.push_back('\n');
  } catch (...) {
    return;
  }
  (void)write_all(STDERR_FILENO, line);
}

Sink current_sink() noexcept { return slot().load(std::memory_order_acquire); }

Sink set_sink(Sink sink) noexcept { return slot().exchange(sink, std::memory_order_acq_rel); }

}  // namespace util::debug_log
