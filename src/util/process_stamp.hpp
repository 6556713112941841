// A process named so that the name cannot pass to a later process with the
// same id: "<pid>-<start>", the start being the process's start time in
// clock ticks since boot as /proc/<pid>/stat gives it. A stamp is live while
// that pid runs and started at that time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace util::process_stamp {

// The start time field of /proc/<pid>/stat; none when the process is gone
// or the line cannot be read.
std::optional<std::uint64_t> start_ticks(pid_t pid);

// The start time field of one /proc/<pid>/stat line (whose command name
// may hold spaces and parentheses).
std::optional<std::uint64_t> start_ticks_of_stat_line(std::string_view line);

// This process's stamp (read anew on each call, so a forked child has its
// own).
std::string own_stamp();

// Whether `name` is a stamp of a process that runs now. Any other name
// (no stamp, another pid's start time, a process that ended) is not live.
bool is_live_stamp(std::string_view name);

}  // namespace util::process_stamp
