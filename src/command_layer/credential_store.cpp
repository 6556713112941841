/*
 * Keeps one token per preferences folder, in the Secret Service when that takes it and otherwise
 * in a file inside the folder. Reads ask the service first and then the file. A store that
 * succeeds in the service also deletes the file, and a removal goes to both places. A failed
 * lookup is treated as no secret, while failures to write or remove the file come back as
 * messages.
 */
#include "command_layer/credential_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fmt/format.h>
#include <libsecret/secret.h>

#include "util/atomic_fs.hpp"
#include "util/fd_io.hpp"
#include "util/os_error.hpp"
#include "util/unique_fd.hpp"

namespace command_layer::credential_store {

namespace fs = std::filesystem;

namespace {

using util::os_error;

// libsecret matches items by the schema's name as well as its attribute, so changing either one
// makes tokens already stored impossible to find. The null name ends the attribute list.
const SecretSchema* token_schema() {
  static const SecretSchema schema = {
      "org.sablemoor.AgentToken",
      SECRET_SCHEMA_NONE,
      {{"prefs_dir", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// The entry's key: the folder as an absolute, lexically clean path.
std::string entry_key(const fs::path& dir) {
  // Normalizing makes "/home/u/x/../prefs" and "/home/u/prefs" one key. It works on the text
  // alone, so a symbolic link and its target have separate entries. If the absolute path cannot be
  // formed, the folder is used as given.
  std::error_code ec;
  fs::path abs = fs::absolute(dir, ec);
  return (ec ? dir : abs).lexically_normal().string();
}

// Without a session bus there is no Secret Service to ask; asking would
// only make the library try to launch a bus.
bool have_session_bus() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return bus && *bus;
}

enum class Secret { Found, Absent, Unavailable };

Secret secret_lookup(const fs::path& dir, std::string& out) {
  if (!have_session_bus()) return Secret::Unavailable;
  GError* error = nullptr;
  std::string key = entry_key(dir);
  gchar* value = secret_password_lookup_sync(token_schema(), nullptr, &error, "prefs_dir",
                                             key.c_str(), nullptr);
  // The error is tested before the value, because a null value is returned both for a failed
  // lookup and for a missing entry.
  if (error) {
    g_error_free(error);
    return Secret::Unavailable;
  }
  if (!value) return Secret::Absent;
  out = value;
  // The value belongs to libsecret's allocator and must go back through its own function, which
  // also wipes it. `out` holds a separate copy.
  secret_password_free(value);
  return Secret::Found;
}

bool secret_store(const fs::path& dir, std::string_view token) {
  if (!have_session_bus()) return false;
  GError* error = nullptr;
  std::string key = entry_key(dir);
  // A string_view need not end in a null byte, and libsecret takes a C string, so the token is
  // copied first.
  std::string value(token);
  gboolean ok = secret_password_store_sync(token_schema(), SECRET_COLLECTION_DEFAULT,
                                           "Sablemoor agent token", value.c_str(), nullptr,
                                           &error, "prefs_dir", key.c_str(), nullptr);
  if (error) {
    g_error_free(error);
    return false;
  }
  return ok;
}

void secret_clear(const fs::path& dir) {
  if (!have_session_bus()) return;
  GError* error = nullptr;
  std::string key = entry_key(dir);
  secret_password_clear_sync(token_schema(), nullptr, &error, "prefs_dir", key.c_str(), nullptr);
  if (error) g_error_free(error);
}

std::optional<std::string> file_read(const fs::path& dir) {
  fs::path path = dir / kTokenFileName;
  // O_NOFOLLOW makes the open fail when the token file itself is a symbolic link. Links in the
  // folders above it are still followed.
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st{};
  // fstat() looks at the open descriptor, not the path, so the checks hold for the very file that
  // is read even if the name is replaced meanwhile. A file of exactly 4096 bytes is still
  // accepted.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      st.st_size > 4096)
    return std::nullopt;
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::read(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Reaching the end early, as when the file shrank after fstat(), stops the loop; the resize
    // below then cuts off the unread zero bytes.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  fd.reset();
  text.resize(done);
  // An empty file counts as no token, so callers do not receive an empty one from here.
  if (text.empty()) return std::nullopt;
  return text;
}

// Replaces the token file through a 0600 sibling, so the token is never
// readable by others, not even for a moment.
std::expected<void, std::string> file_write(const fs::path& dir, std::string_view token) {
  const util::atomic_fs::WriteOptions secret{.create_folders = true,
                                             .folders = util::atomic_fs::Folders::Resolve,
                                             .at_link = util::atomic_fs::AtLink::Replace,
                                             .mode_rule = util::atomic_fs::ModeRule::Exact,
                                             .mode = 0600};
  auto done = util::atomic_fs::write_file(dir / kTokenFileName, token, secret);
  if (!done) return std::unexpected(std::move(done.error().text));
  return {};
}

std::expected<void, std::string> file_remove(const fs::path& dir) {
  fs::path path = dir / kTokenFileName;
  // A missing file or folder already is the wanted result, so ENOENT and ENOTDIR count as success.
  // unlink() removes a link itself, not its target.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
    return std::unexpected(fmt::format("remove({}): {}", path.string(), os_error(errno)));
  return {};
}

}  // namespace

std::optional<std::string> read_token(const fs::path& prefs_dir) {
  std::string value;
  // Absent and Unavailable are treated alike: both go on to the file.
  if (secret_lookup(prefs_dir, value) == Secret::Found) return value;
  // A token written while no Secret Service answered.
  return file_read(prefs_dir);
}

std::expected<void, std::string> store_token(const fs::path& prefs_dir, std::string_view token) {
  if (secret_store(prefs_dir, token)) {
    // The file goes only after the service has accepted the token, so a failed store does not lose
    // the old copy. If this removal fails, an error is returned although the service already holds
    // the new token.
    if (auto r = file_remove(prefs_dir); !r)
      return std::unexpected(fmt::format("store agent token: {}", r.error()));
    return {};
  }
  if (auto r = file_write(prefs_dir, token); !r)
    return std::unexpected(fmt::format("store agent token: {}", r.error()));
  return {};
}

std::expected<void, std::string> remove_token(const fs::path& prefs_dir) {
  secret_clear(prefs_dir);
  if (auto r = file_remove(prefs_dir); !r)
    return std::unexpected(fmt::format("remove agent token: {}", r.error()));
  return {};
}

}  // namespace command_layer::credential_store
