// The checks the filter-file and workspace commands make on a path before
// they touch it: the extension of its last component and a capped read of a
// whole UTF-8 text file.
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>

namespace regex_analysis::commands {

// Largest text the commands write or read back: 16 MiB.
inline constexpr std::uint64_t kTextFileCap = 16'777'216;

// Whether the extension of the path's last component (after its last "."; a
// name whose only "." is its first character, and "..", have none) is one of
// `accepted`, ASCII case ignored.
bool has_extension(std::string_view path, std::initializer_list<std::string_view> accepted);

// The whole file as UTF-8 text. Errors: "Read error: {}" with the system's
// description (or "stream did not contain valid UTF-8"), or `tooLarge`
// filled with the file's size and the cap when it holds more than the cap.
std::expected<std::string, std::string> read_text_capped(const std::string& path, std::string_view tooLarge);

}  // namespace regex_analysis::commands
