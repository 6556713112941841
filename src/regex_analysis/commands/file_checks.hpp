// The checks of the filter-file and workspace commands: paths must be
// absolute, records must nest no deeper than a file may, and the capped
// read of a whole UTF-8 text file.
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/model/mapping_action.hpp"
#include "util/json_reader.hpp"

namespace regex_analysis::commands {

// Largest text the commands write or read back: 16 MiB.
inline constexpr std::uint64_t kTextFileCap = 16'777'216;

// Why a capped read failed, its kind beside the text, so that a caller who
// words the failure its own way asks the kind and never parses the text.
struct TextReadError {
  enum class Kind { Read, TooLarge };
  Kind kind;
  // Read: the system's description (or "stream did not contain valid
  // UTF-8"); TooLarge: `tooLarge` filled with the file's size and the cap.
  std::string detail;
  // The message: "Read error: {detail}" for Read, the detail for TooLarge.
  std::string text() const;
};

// The whole file as UTF-8 text, refused when it holds more than the cap.
std::expected<std::string, TextReadError> read_text_file_capped(const std::string& path, std::string_view tooLarge);
// The same with the error as its message.
std::expected<std::string, std::string> read_text_capped(const std::string& path, std::string_view tooLarge);

// Refuses a node's action list that would nest deeper in a filter file than
// the file reader reads back.
std::expected<void, std::string> check_actions_nesting(const std::vector<model::MappingAction>& actions);

// Writes a file that the user named in the interface (a filter or workspace
// file): the path's folders are resolved once, then its folder is opened
// with no link followed at any step (missing folders made on the way) and
// the file replaced through a temporary in that folder, removed on any
// failure. A link at the name is refused, never written through. Fails
// with "Cannot write {path}: {reason}" ("{path} is a symbolic link").
std::expected<void, std::string> write_user_file(const std::string& path, std::string_view bytes);

// The answer of a save that succeeded: null, or {"warning": text} when
// something beside it (the list of chosen files) could not be kept.
util::json::Json saved_with(const std::optional<std::string>& warning);

// "{command} needs an absolute path (got \"{path}\")" for a relative path.
std::expected<void, std::string> require_absolute(std::string_view command, std::string_view path);

}  // namespace regex_analysis::commands
