/*
 * Pairs a pid with the start time of its process, so that a reused pid is told apart. Making a
 * stamp and checking one both read the time through start_ticks, which takes one line from /proc
 * and leaves the parsing to start_ticks_of_stat_line. A value that cannot be read is passed up as
 * none.
 */
#include "util/process_stamp.hpp"

#include <unistd.h>

#include <charconv>
#include <fstream>

#include <fmt/format.h>

namespace util::process_stamp {

namespace {

template <class T>
std::optional<T> whole_number(std::string_view text) {
  T value{};
  // from_chars would take a minus sign for a signed type, so signs are refused first.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::uint64_t> start_ticks_of_stat_line(std::string_view line) {
  // Fields after the command name's closing parenthesis start at the third
  // (the state); the start time is the 22nd.
  const auto close = line.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(close + 1);
  int field = 2;
  while (!rest.empty()) {
    const auto begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) break;
    rest.remove_prefix(begin);
    // A newline is not skipped, so on a short line the count climbs to 22 on empty values, which
    // whole_number turns into none.
    const auto end = rest.find_first_of(" \n");
    const std::string_view value = rest.substr(0, end);
    if (++field == 22) return whole_number<std::uint64_t>(value);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> start_ticks(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream in(fmt::format("/proc/{}/stat", pid));
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return start_ticks_of_stat_line(line);
}

std::string own_stamp() {
  const pid_t pid = ::getpid();
  return fmt::format("{}-{}", pid, start_ticks(pid).value_or(0));
}

bool is_live_stamp(std::string_view name) {
  const auto dash = name.find('-');
  if (dash == std::string_view::npos) return false;
  const auto pid = whole_number<pid_t>(name.substr(0, dash));
  const auto ticks = whole_number<std::uint64_t>(name.substr(dash + 1));
  if (!pid || !ticks || *pid <= 0) return false;
  // None never equals a parsed number, so an ended process is not live; "812-5000" is not live
  // either when the present pid 812 started at 9000.
  return start_ticks(*pid) == ticks;
}

}  // namespace util::process_stamp
