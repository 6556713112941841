#include "commands/guarded_file_commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "command_layer/write_guard.hpp"
#include "command_layer/write_guard_picks.hpp"
#include "command_layer/write_guard_temp.hpp"
#include "commands/random_uuid.hpp"
#include "util/atomic_fs.hpp"
#include "util/fd_io.hpp"
#include "util/link_free_walk.hpp"
#include "util/os_error.hpp"
#include "util/path_display.hpp"
#include "util/unique_fd.hpp"

namespace commands::file_commands {

using command_layer::write_guard::vouched_of;

namespace {

using util::os_error;
using util::UniqueFd;

std::string refusing_size(std::size_t n) {
  return fmt::format("Refusing to write {} bytes (cap {} bytes / 100 MiB).", n, kMemoryCap);
}

// Opens a guarded path for reading; a special file other than a folder is
// refused rather than read.
std::expected<UniqueFd, std::string> open_for_read(const std::string& resolved, struct stat& st) {
  auto fd = command_layer::write_guard::open_no_links(resolved, O_RDONLY | O_NONBLOCK);
  if (!fd) return std::unexpected(os_error(fd.error()));
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(os_error(errno));
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return std::unexpected(fmt::format("{} is not a regular file", resolved));
  ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) & ~O_NONBLOCK);
  return std::move(*fd);
}

}  // namespace

std::expected<void, std::string> write_text_file(const VouchedFiles& vouched, std::string_view path,
                                                 std::string_view content) {
  if (content.size() > kMemoryCap) return std::unexpected(refusing_size(content.size()));
  auto g = command_layer::write_guard::check_write(path, vouched);
  if (!g) return std::unexpected(g.error());
  // The reason names the file, as the user may not see which one failed.
  auto fail = [&](std::string_view why) {
    return std::unexpected(fmt::format("Failed to write text file: {}: {}", g->normalized, why));
  };
  // The new content goes to a temporary beside the target that is renamed
  // over it, in the checked folder opened with no link followed: a hard
  // link at the target is replaced, never written through, a symbolic one
  // is refused, a reader sees the old text or the new one, and a folder
  // swapped for a link after the check is refused.
  if (auto done = command_layer::write_guard::write_checked(*g, content); !done) return fail(done.error());
  return {};
}

std::expected<void, std::string> copy_file(const VouchedFiles& vouched, std::string_view src, std::string_view dst) {
  auto from = command_layer::write_guard::check_read(src, vouched);
  if (!from) return std::unexpected(from.error());
  auto to = command_layer::write_guard::check_write(dst, vouched);
  if (!to) return std::unexpected(to.error());
  auto fail = [](std::string_view why) {
    return std::unexpected(fmt::format("Failed to copy file: {}", why));
  };
  struct stat in_st{};
  auto in = open_for_read(from->resolved, in_st);
  if (!in) return fail(in.error());
  if (S_ISDIR(in_st.st_mode)) return fail(os_error(EISDIR));
  // A copy onto the source itself is refused as such.
  std::string name;
  if (auto dir = util::link_free::open_parent(to->written, name)) {
    struct stat out_st{};
    if (::fstatat(dir->get(), name.c_str(), &out_st, AT_SYMLINK_NOFOLLOW) == 0 && out_st.st_dev == in_st.st_dev &&
        out_st.st_ino == in_st.st_ino)
      return fail("source and destination are the same file");
  }
  // The copy is whole or not there: a temporary beside the target, filled
  // from the source and renamed over the target through the one door, so
  // the source is read to its end before anything of the target changes.
  auto options = command_layer::write_guard::kCheckedWrite;
  options.mode_rule = util::atomic_fs::ModeRule::Exact;
  options.mode = in_st.st_mode & 0777;
  auto done = util::atomic_fs::write_file(
      to->written,
      [&](int out) {
        int werr = 0;
        int err = util::read_all(in->get(), [&](const char* data, std::size_t n) {
          werr = util::write_all(out, std::string_view(data, n));
          return werr == 0;
        });
        return err ? err : werr;
      },
      options);
  if (!done) return fail(done.error().reason);
  return {};
}

std::expected<void, std::string> remove_generated_file(VouchedFiles& vouched, std::string_view path) {
  auto g = command_layer::write_guard::check_write(path, vouched);
  if (!g) return std::unexpected(g.error());
  auto fail = [](int err) {
    return std::unexpected(fmt::format("Failed to remove generated file: {}", os_error(err)));
  };
  // The name itself is removed, a link there too, never what it leads to.
  std::string name;
  auto dir = util::link_free::open_parent(g->written, name);
  if (!dir) {
    if (dir.error() == ENOENT || dir.error() == ENOTDIR) return {};
    return fail(dir.error());
  }
  struct stat st{};
  if (::fstatat(dir->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return {};  // nothing there: nothing to do
  if (!vouched.is_generated(g->written))
    return std::unexpected(fmt::format(
        "Refusing to remove a file this program did not generate: {}", g->normalized));
  if (::unlinkat(dir->get(), name.c_str(), 0) != 0) return fail(errno);
  vouched.forget_generated(g->written);
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> read_binary_file(const VouchedFiles& vouched,
                                                                       std::string_view path) {
  auto g = command_layer::write_guard::check_read(path, vouched);
  if (!g) return std::unexpected(g.error());
  auto too_large = [](std::uint64_t n) {
    return std::unexpected(fmt::format(
        "File too large to read into memory: {} bytes (cap {} bytes / 100 MiB). Use a streaming "
        "path for files this size.",
        n, kMemoryCap));
  };
  struct stat st{};
  auto fd = open_for_read(g->resolved, st);
  if (!fd) return std::unexpected(fmt::format("Failed to read binary file: {}", fd.error()));
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMemoryCap)
    return too_large(static_cast<std::uint64_t>(st.st_size));
  std::vector<std::uint8_t> bytes;
  if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
  // A file that grows while it is read is held to the cap too.
  int err = util::read_all(fd->get(), [&](const char* data, std::size_t n) {
    bytes.insert(bytes.end(), data, data + n);
    return bytes.size() <= kMemoryCap;
  });
  if (err) return std::unexpected(fmt::format("Failed to read binary file: {}", os_error(err)));
  if (bytes.size() > kMemoryCap) return too_large(bytes.size());
  return bytes;
}

std::string temp_file_prefix(const std::optional<std::string>& prefix) {
  std::string out;
  if (prefix) {
    for (char c : *prefix) {
      if (out.size() == 32) break;
      bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_';
      if (ok) out += c;
    }
  }
  return out.empty() ? std::string("woxlog") : out;
}

std::expected<std::string, std::string> create_temp_text_file(VouchedFiles& vouched, std::optional<std::string> prefix,
                                                              std::string_view content) {
  std::string name = fmt::format("{}_{}.log", temp_file_prefix(prefix), commands::random_uuid());
  if (content.size() > kMemoryCap) return std::unexpected(refusing_size(content.size()));
  auto fail = [](std::string_view why) {
    return std::unexpected(fmt::format("Failed to write temp text file: {}", why));
  };
  auto dir = command_layer::write_guard::private_temp_dir();
  if (!dir) return fail(dir.error());
  std::string path = (*dir / name).string();
  auto options = command_layer::write_guard::kCheckedWrite;
  options.mode_rule = util::atomic_fs::ModeRule::New;
  options.mode = 0600;
  auto done = util::atomic_fs::write_file(command_layer::write_guard::resolve_existing(dir->string()) + "/" + name,
                                          content, options);
  if (!done) return fail(done.error().reason);
  vouched.record_generated(path);
  return util::path_display::display(std::string_view(path));
}

void register_guarded_file_commands(command_layer::CommandRegistry& registry) {
  using command_layer::Args;
  using command_layer::CommandContext;
  using command_layer::Json;
  using command_layer::Mode;
  using command_layer::Reply;

  registry.add("write_text_file", Mode::Sync, [](const Args& args, CommandContext& ctx) -> Reply {
    SABLEMOOR_TRY(auto path, args.required<std::string>("path"));
    SABLEMOOR_TRY(auto content, args.required<std::string>("content"));
    if (auto r = write_text_file(vouched_of(ctx.state), path, content); !r) return std::unexpected(r.error());
    return nullptr;
  });

  registry.add("copy_file", Mode::Sync, [](const Args& args, CommandContext& ctx) -> Reply {
    SABLEMOOR_TRY(auto src, args.required<std::string>("srcPath"));
    SABLEMOOR_TRY(auto dst, args.required<std::string>("dstPath"));
    if (auto r = copy_file(vouched_of(ctx.state), src, dst); !r) return std::unexpected(r.error());
    return nullptr;
  });

  registry.add("remove_generated_file", Mode::Sync, [](const Args& args, CommandContext& ctx) -> Reply {
    SABLEMOOR_TRY(auto path, args.required<std::string>("path"));
    if (auto r = remove_generated_file(vouched_of(ctx.state), path); !r) return std::unexpected(r.error());
    return nullptr;
  });

  registry.add("read_binary_file", Mode::Sync, [](const Args& args, CommandContext& ctx) -> Reply {
    SABLEMOOR_TRY(auto path, args.required<std::string>("path"));
    SABLEMOOR_TRY(auto bytes, read_binary_file(vouched_of(ctx.state), path));
    Json out = Json::array();
    auto& arr = out.get_ref<Json::array_t&>();
    arr.reserve(bytes.size());
    for (auto b : bytes) arr.emplace_back(static_cast<std::uint64_t>(b));
    return out;
  });

  registry.add("create_temp_text_file", Mode::Sync, [](const Args& args, CommandContext& ctx) -> Reply {
    SABLEMOOR_TRY(auto prefix, args.optional<std::string>("prefix"));
    SABLEMOOR_TRY(auto content, args.optional_or<std::string>("content", ""));
    SABLEMOOR_TRY(auto path, create_temp_text_file(vouched_of(ctx.state), prefix, content));
    return path;
  });
}

}  // namespace commands::file_commands
