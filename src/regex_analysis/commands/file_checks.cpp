#include "regex_analysis/commands/file_checks.hpp"

#include <cerrno>

#include <fmt/format.h>

#include "command_layer/write_guard.hpp"
#include "command_layer/write_guard_normalize.hpp"
#include "file_model/regular_file.hpp"
#include "regex_analysis/model/mapping_action.hpp"
#include "util/json_depth.hpp"
#include "util/link_free_walk.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"

namespace regex_analysis::commands {

namespace {

// A node's "mappingActions" list sits three levels down in a filter file:
// the root object, its "nodes" list, the node's object.
constexpr std::size_t kActionsDepthInFile = 3;

constexpr std::string_view kTooDeep = "Actions nested too deeply to be saved: {}";

std::unexpected<TextReadError> read_error(std::string detail) {
  return std::unexpected(TextReadError{TextReadError::Kind::Read, std::move(detail)});
}
std::unexpected<TextReadError> read_error(int err) { return read_error(util::os_error(err)); }

std::unexpected<TextReadError> too_large(std::string_view tooLarge, std::uint64_t size) {
  return std::unexpected(
      TextReadError{TextReadError::Kind::TooLarge, fmt::format(fmt::runtime(tooLarge), size, kTextFileCap)});
}

// The reason a caller-named file is not read: a folder keeps the system's
// own text, anything else that is not a regular file says so.
std::unexpected<TextReadError> refused(int err, const std::string& path) {
  err = file_model::regular_file::folder_errno(err, path);
  if (err == 0) return read_error(std::string(file_model::regular_file::kNotRegular));
  return read_error(err);
}

}  // namespace

std::string TextReadError::text() const {
  return kind == Kind::Read ? fmt::format("Read error: {}", detail) : detail;
}

std::expected<std::string, std::string> read_text_capped(const std::string& path, std::string_view tooLarge) {
  auto text = read_text_file_capped(path, tooLarge);
  if (!text) return std::unexpected(text.error().text());
  return std::move(*text);
}

std::expected<std::string, TextReadError> read_text_file_capped(const std::string& path, std::string_view tooLarge) {
  if (path.find('\0') != std::string::npos) return read_error(EINVAL);
  // A FIFO or a device is refused before a byte is read: neither blocks the
  // command nor is read without end.
  auto text = file_model::regular_file::read_regular(path, kTextFileCap);
  if (!text) {
    if (text.error().too_large) return too_large(tooLarge, text.error().size);
    return refused(text.error().err, path);
  }
  std::string out = std::move(*text);
  if (!util::is_valid_utf8(out)) return read_error("stream did not contain valid UTF-8");
  return out;
}

std::expected<void, std::string> check_actions_nesting(const std::vector<model::MappingAction>& actions) {
  auto fits = util::json::check_depth(kActionsDepthInFile + util::json::nesting_depth(model::to_json(actions)),
                                      "the filter file");
  if (!fits) return std::unexpected(fmt::format(kTooDeep, fits.error()));
  return {};
}

std::expected<void, std::string> require_absolute(std::string_view command, std::string_view path) {
  if (path.starts_with('/')) return {};
  return std::unexpected(fmt::format("{} needs an absolute path (got {})", command, util::quoted(path)));
}

std::expected<void, std::string> write_user_file(const std::string& path, std::string_view bytes) {
  namespace wg = command_layer::write_guard;
  // The folders are resolved, the name is not: a link planted at the name
  // is refused by the writer, never written through.
  wg::GuardedPath target;
  target.written = util::link_free::resolve_folders(wg::lexical_normalize(path));
  if (auto done = wg::write_checked(target, bytes, true); !done)
    return std::unexpected(fmt::format("Cannot write {}: {}", path, done.error()));
  return {};
}

util::json::Json saved_with(const std::optional<std::string>& warning) {
  if (!warning) return nullptr;
  util::json::Json answer = util::json::Json::object();
  answer["warning"] = *warning;
  return answer;
}

}  // namespace regex_analysis::commands
