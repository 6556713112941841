// The start-up sweep of a spill folder: removes the spill files of other
// launches that started more than a given number of seconds ago, unless
// that launch still runs (it holds its lock file), and says so in one line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace regex_analysis::spill {

// The number of spill files deleted from `folder` (not recursive). Prints
// "[spill] swept {} orphan file(s) older than {}s from {}" when it is not 0.
std::uint64_t sweep_orphan_spill_files(const std::filesystem::path& folder,
                                       std::uint64_t max_age_secs);

// The same with the clock and this process's prefix given: `now` is absent
// when the clock stands before the epoch (nothing is deleted then).
std::uint64_t sweep_orphan_spill_files_at(const std::filesystem::path& folder,
                                          std::uint64_t max_age_secs,
                                          std::optional<std::uint64_t> now,
                                          std::string_view own_prefix,
                                          std::string_view own_key);

// The launch time a spill name carries: the text after "tv_" up to the next
// "_" as an unsigned decimal number with an optional "+"; absent otherwise.
std::optional<std::uint64_t> spill_name_launch_time(std::string_view name);

}  // namespace regex_analysis::spill
