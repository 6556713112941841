// The launch prefix that every spill file name of this process carries:
// start time, process id, random bytes and user name, so two launches never
// share names and a later launch can tell its own files from orphans.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace regex_analysis::spill {

// This process's prefix, formed once on first use:
// "{seconds}_{pid}_{8 hex digits}_{user}".
const std::string& launch_prefix();

// Seconds since the Unix epoch (0 before it).
std::uint64_t unix_seconds_now();

// The user part from the values of USER and USERNAME (absent: unset or not
// valid UTF-8): every character that is not an ASCII letter or digit
// becomes "_"; neither set gives "unknown".
std::string launch_user_part(std::optional<std::string_view> user,
                             std::optional<std::string_view> username);

// Assembles a prefix from its parts.
std::string form_launch_prefix(std::uint64_t seconds, std::uint64_t pid, std::uint32_t nonce,
                               std::string_view user_part);

// The part of a prefix that identifies one launch, "{seconds}_{pid}_{hex}",
// read from the text that follows "tv_" in a spill name; absent for names
// written without a process id (older launches) or otherwise malformed.
std::optional<std::string> launch_key_of(std::string_view after_tv);

// The key of this process's own prefix.
const std::string& own_launch_key();

}  // namespace regex_analysis::spill
