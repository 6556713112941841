#include "commands/help_export.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "command_layer/write_guard.hpp"
#include "command_layer/write_guard_normalize.hpp"
#include "commands/guarded_file_commands.hpp"
#include "util/fd_io.hpp"
#include "util/file_extension.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"
#include "util/unique_fd.hpp"

std::expected<commands::help_export::HelpHtmlExportFile, std::string>
util::json::Decode<commands::help_export::HelpHtmlExportFile>::from(const Json& v) {
  ObjectReader r(v, nullptr, "HelpHtmlExportFile");
  if (auto e = r.check({"relativePath", "content", "base64"})) return std::unexpected(*e);
  commands::help_export::HelpHtmlExportFile f;
  auto path = r.required<std::string>("relativePath");
  if (!path) return std::unexpected(path.error());
  f.relativePath = std::move(*path);
  auto content = r.required<std::string>("content");
  if (!content) return std::unexpected(content.error());
  f.content = std::move(*content);
  auto b64 = r.optional<bool>("base64", false);
  if (!b64) return std::unexpected(b64.error());
  f.base64 = *b64;
  return f;
}

namespace commands::help_export {

namespace {

using util::os_error;

constexpr const char* kTypeList = "html/htm/css/png/jpg/jpeg/svg/gif/webp";

// The plain name components of a relative path, or nothing when it has a
// root, a drive, "." or "..".
std::optional<std::vector<std::string>> plain_components(std::string_view rel) {
  if (rel.empty() || rel.front() == '/' || rel.front() == '\\') return std::nullopt;
  if (rel.size() >= 2 && rel[1] == ':' &&
      ((rel[0] >= 'A' && rel[0] <= 'Z') || (rel[0] >= 'a' && rel[0] <= 'z')))
    return std::nullopt;
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= rel.size()) {
    std::size_t j = rel.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = rel.size();
    std::string_view c = rel.substr(i, j - i);
    if (c == "." || c == "..") return std::nullopt;
    if (!c.empty()) parts.emplace_back(c);
    i = j + 1;
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

bool allowed_type(std::string_view name) {
  return util::has_extension(name, {"html", "htm", "css", "png", "jpg", "jpeg", "svg", "gif", "webp"});
}

}  // namespace

std::expected<void, std::string> write_help_html_export(std::string_view output_path,
                                                        const std::vector<HelpHtmlExportFile>& files) {
  std::string out_dir = command_layer::write_guard::lexical_normalize(output_path);
  if (out_dir.empty() || out_dir.front() != '/')
    return std::unexpected(fmt::format("help export directory must be an absolute path: {}", output_path));
  {
    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);
    if (ec)
      return std::unexpected(
          fmt::format("create help export directory {}: {}", out_dir, os_error(ec.value())));
  }
  for (const auto& f : files) {
    auto parts = plain_components(f.relativePath);
    if (!parts) return std::unexpected(fmt::format("invalid help export relative path: {}", f.relativePath));
    if (!allowed_type(parts->back()))
      return std::unexpected(
          fmt::format("help export only writes {} files, got: {}", kTypeList, f.relativePath));
    if (f.content.size() > commands::file_commands::kMemoryCap)
      return std::unexpected(fmt::format("refusing to write {} bytes for {} (cap {} bytes)",
                                         f.content.size(), f.relativePath,
                                         commands::file_commands::kMemoryCap));
    // Folders below the export folder are created and entered one by one
    // without following links, so a link inside it cannot lead elsewhere.
    std::string parent = out_dir;
    util::UniqueFd dir(::open(out_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return std::unexpected(fmt::format("create {}: {}", parent, os_error(errno)));
    for (std::size_t k = 0; k + 1 < parts->size(); ++k) {
      parent += "/" + (*parts)[k];
      const char* name = (*parts)[k].c_str();
      if (::mkdirat(dir.get(), name, 0777) != 0 && errno != EEXIST)
        return std::unexpected(fmt::format("create {}: {}", parent, os_error(errno)));
      int next = ::openat(dir.get(), name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      int err = errno;
      dir.reset(next);
      if (!dir) return std::unexpected(fmt::format("create {}: {}", parent, os_error(err)));
    }
    std::string bytes;
    if (f.base64) {
      auto decoded = decode_base64(f.content);
      if (!decoded)
        return std::unexpected(fmt::format("decode base64 for {}: {}", f.relativePath, decoded.error()));
      bytes = std::move(*decoded);
    }
    const std::string& data = f.base64 ? bytes : f.content;
    std::string target = parent + "/" + parts->back();
    util::UniqueFd fd(
        ::openat(dir.get(), parts->back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) return std::unexpected(fmt::format("write {}: {}", target, os_error(errno)));
    dir.reset();
    if (int err = util::write_all(fd.get(), data))
      return std::unexpected(fmt::format("write {}: {}", target, os_error(err)));
  }
  return {};
}

void register_help_export_commands(command_layer::CommandRegistry& registry) {
  registry.add("write_help_html_export", command_layer::Mode::Sync,
               [](const command_layer::Args& args, command_layer::CommandContext&) -> command_layer::Reply {
                 SABLEMOOR_TRY(auto output, args.required<std::string>("outputPath"));
                 SABLEMOOR_TRY(auto files, args.required<std::vector<HelpHtmlExportFile>>("files"));
                 if (auto r = write_help_html_export(output, files); !r) return std::unexpected(r.error());
                 return nullptr;
               });
}

}  // namespace commands::help_export
