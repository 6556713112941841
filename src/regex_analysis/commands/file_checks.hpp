// The capped read of a whole UTF-8 text file that the filter-file and
// workspace commands make.
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>

namespace regex_analysis::commands {

// Largest text the commands write or read back: 16 MiB.
inline constexpr std::uint64_t kTextFileCap = 16'777'216;

// The whole file as UTF-8 text. Errors: "Read error: {}" with the system's
// description (or "stream did not contain valid UTF-8"), or `tooLarge`
// filled with the file's size and the cap when it holds more than the cap.
std::expected<std::string, std::string> read_text_capped(const std::string& path, std::string_view tooLarge);

}  // namespace regex_analysis::commands
