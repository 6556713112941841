/*
 * Turns a list of rendered help files into files on disk below one absolute folder. The command
 * handler decodes the JSON arguments, and write_help_html_export then normalizes the folder, looks
 * for names already taken, creates the folder and writes the entries in order. The look-up and the
 * writer split a relative path with the same helper, so both mean the same target. A filled list
 * of taken names ends the call before anything is written; the caller can repeat it with `replace`
 * set.
 */
#include "commands/help_export.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "command_layer/write_guard.hpp"
#include "command_layer/write_guard_normalize.hpp"
#include "commands/guarded_file_commands.hpp"
#include "util/atomic_fs.hpp"
#include "util/link_free_walk.hpp"
#include "util/file_extension.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"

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
  // The flag may be left out; the content is then written as the text it is.
  auto b64 = r.optional<bool>("base64", false);
  if (!b64) return std::unexpected(b64.error());
  f.base64 = *b64;
  return f;
}

namespace commands::help_export {

namespace {

using util::os_error;

// Serves only the error message. The check uses the list in allowed_type, so a new type has to be
// added in both places.
constexpr const char* kTypeList = "html/htm/css/png/jpg/jpeg/svg/gif/webp";

// The plain name components of a relative path, or nothing when it has a
// root, a drive, "." or "..".
std::optional<std::vector<std::string>> plain_components(std::string_view rel) {
  if (rel.empty() || rel.front() == '/' || rel.front() == '\\') return std::nullopt;
  // Refuses "C:\a.html" and also "C:a.html", which has a drive but no root.
  if (rel.size() >= 2 && rel[1] == ':' &&
      ((rel[0] >= 'A' && rel[0] <= 'Z') || (rel[0] >= 'a' && rel[0] <= 'z')))
    return std::nullopt;
  std::vector<std::string> parts;
  std::size_t i = 0;
  // The bound is inclusive because i may equal the size after a trailing separator; substr then
  // gives an empty piece. For "a/b" i runs 0, 2, 4 and the loop ends.
  while (i <= rel.size()) {
    std::size_t j = rel.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = rel.size();
    std::string_view c = rel.substr(i, j - i);
    // One such component refuses the whole path; "a/../b.html" is not resolved, even though it
    // would stay inside.
    if (c == "." || c == "..") return std::nullopt;
    // Doubled separators vanish here: "css//main.css" gives the same two names as "css/main.css".
    if (!c.empty()) parts.emplace_back(c);
    i = j + 1;
  }
  if (parts.empty()) return std::nullopt;
  // Callers use back() without a check, so a returned list must hold at least one name.
  return parts;
}

bool allowed_type(std::string_view name) {
  return util::has_extension(name, {"html", "htm", "css", "png", "jpg", "jpeg", "svg", "gif", "webp"});
}

}  // namespace

namespace {

// The export's files that are already there (a link or a folder at a name
// counts too), named by their relative paths; looked up without following
// a link, as the writer will walk.
std::vector<std::string> existing_files(const std::string& out_dir, const std::vector<HelpHtmlExportFile>& files) {
  std::vector<std::string> found;
  auto root = util::link_free::open_folder(out_dir);
  // A folder that cannot be opened, such as one not created yet, counts as holding none of the
  // files.
  if (!root) return found;
  for (const auto& f : files) {
    auto parts = plain_components(f.relativePath);
    // A malformed path is passed over here; the write loop is where it becomes an error.
    if (!parts) continue;
    std::string folder;
    // Joins all names but the last: {a, b, c.html} gives "a/b", and a file directly in the root
    // gives an empty string.
    for (std::size_t k = 0; k + 1 < parts->size(); ++k) folder += (k ? "/" : "") + (*parts)[k];
    auto dir = util::link_free::open_folder_at(root->get(), folder);
    struct stat st{};
    if (dir && ::fstatat(dir->get(), parts->back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      found.push_back(f.relativePath);
  }
  return found;
}

}  // namespace

std::expected<ExportOutcome, std::string> write_help_html_export(std::string_view output_path,
                                                                const std::vector<HelpHtmlExportFile>& files,
                                                                bool replace) {
  std::string out_dir = command_layer::write_guard::lexical_normalize(output_path);
  // The test runs on the normalized text, while the message quotes the path as the caller gave it.
  if (out_dir.empty() || out_dir.front() != '/')
    return std::unexpected(fmt::format("help export directory must be an absolute path: {}", output_path));
  if (!replace) {
    // Nothing of the user's is replaced before the user agreed to it.
    auto there = existing_files(util::link_free::resolve_existing(out_dir), files);
    // One taken name holds back the whole export, including the entries whose names are free.
    if (!there.empty()) return ExportOutcome{std::move(there)};
  }
  {
    std::error_code ec;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(out_dir, ec);
    if (ec)
      return std::unexpected(
          fmt::format("create help export directory {}: {}", out_dir, os_error(ec.value())));
  }
  // The folder the user chose is resolved once; below it no link is
  // followed: folders are made and entered one by one by the writer.
  const std::string root = util::link_free::resolve_existing(out_dir);
  // Entries are checked and written one at a time, so an error at the third returns with the first
  // two already on disk.
  for (const auto& f : files) {
    auto parts = plain_components(f.relativePath);
    if (!parts) return std::unexpected(fmt::format("invalid help export relative path: {}", f.relativePath));
    // Only the last name is tested, so folders may be called anything, as in "v1.2/index.html".
    if (!allowed_type(parts->back()))
      return std::unexpected(
          fmt::format("help export only writes {} files, got: {}", kTypeList, f.relativePath));
    // Measures the content as received. For Base64 that is the encoded length, so the decoded data
    // is at most three quarters of the cap.
    if (f.content.size() > commands::file_commands::kMemoryCap)
      return std::unexpected(fmt::format("refusing to write {} bytes for {} (cap {} bytes)",
                                         f.content.size(), f.relativePath,
                                         commands::file_commands::kMemoryCap));
    std::string bytes;
    if (f.base64) {
      auto decoded = decode_base64(f.content);
      if (!decoded)
        return std::unexpected(fmt::format("decode base64 for {}: {}", f.relativePath, decoded.error()));
      bytes = std::move(*decoded);
    }
    // Binds to one of the two strings without copying; `bytes` is declared outside the if block so
    // that it outlives this reference.
    const std::string& data = f.base64 ? bytes : f.content;
    std::string rel;
    // Each name brings its own leading slash, so {css, main.css} becomes "/css/main.css" and can
    // follow the root directly.
    for (const auto& part : *parts) rel += "/" + part;
    // A copy of the shared options, so asking for folders changes this write only.
    auto options = command_layer::write_guard::kCheckedWrite;
    options.create_folders = true;
    auto done = util::atomic_fs::write_file(root + rel, data, options);
    if (!done) {
      // Messages name the folder as the user chose it, not the resolved root that was written to.
      const std::string target = out_dir + rel;
      if (done.error().step == util::atomic_fs::Step::Folder)
        return std::unexpected(fmt::format("create {}: {}", std::filesystem::path(target).parent_path().string(),
                                           done.error().reason));
      return std::unexpected(fmt::format("write {}: {}", target, done.error().reason));
    }
  }
  return ExportOutcome{};
}

void register_help_export_commands(command_layer::CommandRegistry& registry) {
  registry.add("write_help_html_export", command_layer::Mode::Sync,
               [](const command_layer::Args& args, command_layer::CommandContext&) -> command_layer::Reply {
                 SABLEMOOR_TRY(auto output, args.required<std::string>("outputPath"));
                 SABLEMOOR_TRY(auto files, args.required<std::vector<HelpHtmlExportFile>>("files"));
                 SABLEMOOR_TRY(auto replace, args.optional_or<bool>("replace", false));
                 SABLEMOOR_TRY(auto outcome, write_help_html_export(output, files, replace));
                 // Null can stand for success because a list is returned only when it has entries.
                 if (outcome.existing.empty()) return nullptr;
                 command_layer::Json answer = command_layer::Json::object();
                 answer["existing"] = std::move(outcome.existing);
                 return answer;
               });
}

}  // namespace commands::help_export
