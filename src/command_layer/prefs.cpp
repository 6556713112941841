/*
 * Converts preferences between a record and JSON text, works out the folders for them and for
 * reports, and loads and saves them. Loading resolves the folder, reads the file or falls back to
 * defaults, then lays the credential store's token over the result if asked. Saving strips the
 * token from the file's copy, checks and serializes that copy, updates the credential store and
 * replaces the file last. Parsing is all or nothing: one bad field fails the record, and the
 * loader then uses defaults throughout. Nothing is cached, so changes to the environment count at
 * the next call.
 */
#include "command_layer/prefs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "command_layer/credential_store.hpp"
#include "util/atomic_fs.hpp"
#include "util/regular_file.hpp"
#include "util/json_depth.hpp"
#include "util/fd_io.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"
#include "util/unique_fd.hpp"

namespace command_layer::prefs {

namespace fs = std::filesystem;
using util::json::Document;
using util::json::ObjectReader;

namespace {

using util::os_error;

std::expected<McpPrefs, std::string> read_mcp(const Json& v, const Document* doc) {
  ObjectReader r(v, doc, "McpPrefs");
  if (auto e = r.check({"token", "regenerate_token_each_start", "allow_non_local_ollama"}))
    return std::unexpected(*e);
  McpPrefs m;
  // The result has two layers: the outer one tells whether the read failed, the inner one whether
  // there is a token. A missing key is therefore a success without a token.
  auto token = r.optional<std::optional<std::string>>("token", std::nullopt);
  if (!token) return std::unexpected(token.error());
  m.token = std::move(*token);
  auto regen = r.optional<bool>("regenerate_token_each_start", false);
  if (!regen) return std::unexpected(regen.error());
  m.regenerate_token_each_start = *regen;
  auto allow = r.optional<bool>("allow_non_local_ollama", false);
  if (!allow) return std::unexpected(allow.error());
  m.allow_non_local_ollama = *allow;
  return m;
}

std::expected<WorkspacePrefs, std::string> read_workspace(const Json& v, const Document* doc) {
  ObjectReader r(v, doc, "WorkspacePrefs");
  if (auto e = r.check({"trusted_tvbatch_hashes"})) return std::unexpected(*e);
  WorkspacePrefs w;
  auto list = r.optional<std::vector<std::string>>("trusted_tvbatch_hashes", {});
  if (!list) return std::unexpected(list.error());
  w.trusted_tvbatch_hashes = std::move(*list);
  return w;
}

// A copy of `v` whose objects list their keys in ascending byte order.
Json sorted_keys(const Json& v) {
  // Json keeps keys in insertion order, so inserting them sorted is enough:
  // {"b":1,"a":{"d":2,"c":3}} becomes {"a":{"c":3,"d":2},"b":1}. Byte order puts "Z" before "a".
  // The pointers stay valid because `v` is not changed. The recursion is as deep as the value,
  // which save() checks beforehand.
  if (v.is_object()) {
    std::vector<const std::string*> keys;
    keys.reserve(v.size());
    for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(&it.key());
    std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a < *b; });
    Json out = Json::object();
    for (auto* k : keys) out[*k] = sorted_keys(v.at(*k));
    return out;
  }
  if (v.is_array()) {
    Json out = Json::array();
    // Array items keep their places, since their order carries meaning; only objects inside them
    // are reordered.
    for (const auto& item : v) out.push_back(sorted_keys(item));
    return out;
  }
  return v;
}

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  // A variable that is set but empty gives an empty string, not nullopt, so a caller to whom that
  // matters must test for it.
  if (!v) return std::nullopt;
  return std::string(v);
}

// The Documents entry of the XDG user-directories file, when it names one.
std::optional<fs::path> xdg_documents_dir(const std::optional<fs::path>& home) {
  fs::path config;
  // An empty or relative XDG_CONFIG_HOME is ignored in favour of ".config" in the home folder.
  if (auto x = env("XDG_CONFIG_HOME"); x && !x->empty() && x->front() == '/') config = *x;
  else if (home) config = *home / ".config";
  else return std::nullopt;
  std::ifstream in(config / "user-dirs.dirs");
  if (!in) return std::nullopt;
  std::string line;
  std::optional<fs::path> found;
  // A line that does not fit is skipped without dropping an earlier match, and a later valid line
  // replaces it, so the last valid entry wins. With home "/home/u", the line
  // XDG_DOCUMENTS_DIR="$HOME/Docs" gives "/home/u/Docs".
  while (std::getline(in, line)) {
    std::string_view s = util::trim(line);
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR";
    if (!s.starts_with(key)) continue;
    s = util::trim(s.substr(key.size()));
    // This also rejects longer names that merely begin with the key, such as
    // XDG_DOCUMENTS_DIR_OLD.
    if (!s.starts_with('=')) continue;
    s = util::trim(s.substr(1));
    // The size test comes first because a lone quote is both front and back, and stripping two
    // characters from it would underflow the length.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') continue;
    s = s.substr(1, s.size() - 2);
    std::string value;
    for (std::size_t i = 0; i < s.size(); ++i) {
      // A backslash is dropped and the character after it taken literally; one at the very end
      // stays, having nothing to escape.
      if (s[i] == '\\' && i + 1 < s.size()) ++i;
      value += s[i];
    }
    fs::path p;
    // "$HOME" must stand alone or be followed by a slash, so "$HOMEX/Docs" does not match; as it
    // is not absolute either, the line is skipped.
    if (value.starts_with("$HOME") && (value.size() == 5 || value[5] == '/')) {
      if (!home) continue;
      p = fs::path(home->string() + value.substr(5));
    } else if (value.starts_with('/')) {
      p = value;
    } else {
      continue;
    }
    // A Documents entry equal to the home folder means "not set".
    if (home && (p.lexically_normal() / "") == (home->lexically_normal() / "")) continue;
    found = p;
  }
  return found;
}

Preferences loaded_defaults() { return Preferences{}; }

}  // namespace

Json to_json(const Preferences& p) {
  Json out = Json::object();
  out["schema_version"] = p.schema_version;
  out["data"] = p.data;
  Json mcp = Json::object();
  // The key is written even without a token, as null, so the object has the same shape either way.
  mcp["token"] = p.mcp.token ? Json(*p.mcp.token) : Json(nullptr);
  mcp["regenerate_token_each_start"] = p.mcp.regenerate_token_each_start;
  mcp["allow_non_local_ollama"] = p.mcp.allow_non_local_ollama;
  out["mcp"] = std::move(mcp);
  Json ws = Json::object();
  ws["trusted_tvbatch_hashes"] = p.workspace.trusted_tvbatch_hashes;
  out["workspace"] = std::move(ws);
  return out;
}

std::expected<Preferences, std::string> from_json(const Json& value, const Document* doc) {
  ObjectReader r(value, doc, "Preferences");
  if (auto e = r.check({"schema_version", "data", "mcp", "workspace"})) return std::unexpected(*e);
  Preferences p;
  // The version is carried along but not judged: a higher number is read by the same rules.
  auto version = r.optional<std::uint32_t>("schema_version", 1);
  if (!version) return std::unexpected(version.error());
  p.schema_version = *version;
  auto data = r.optional<Json>("data", Json::object());
  if (!data) return std::unexpected(data.error());
  p.data = std::move(*data);
  // A missing section gives a null pointer and leaves the defaults of `p` in place; a section that
  // is there but malformed fails the whole record.
  if (const Json* m = r.get("mcp")) {
    auto mcp = read_mcp(*m, doc);
    if (!mcp) return std::unexpected(mcp.error());
    p.mcp = std::move(*mcp);
  }
  if (const Json* w = r.get("workspace")) {
    auto ws = read_workspace(*w, doc);
    if (!ws) return std::unexpected(ws.error());
    p.workspace = std::move(*ws);
  }
  return p;
}

std::expected<Preferences, std::string> parse(std::string_view text) {
  auto doc = util::json::parse(text);
  if (!doc) return std::unexpected(doc.error());
  return from_json(doc->root(), &*doc);
}

std::string to_file_text(const Preferences& p) {
  Json out = to_json(p);
  out["data"] = sorted_keys(p.data);
  // The strict handler throws on invalid UTF-8 inside a string, which save() turns into an error.
  // Characters beyond ASCII are written as they are, not escaped. Outside `data` the keys stay in
  // the order to_json() gave them.
  return out.dump(2, ' ', false, Json::error_handler_t::strict);
}

std::expected<fs::path, std::string> home_dir() {
  if (auto v = env("USERPROFILE")) return fs::path(*v);
  if (auto v = env("HOME")) return fs::path(*v);
  return std::unexpected(std::string(kNoHome));
}

std::expected<fs::path, std::string> prefs_dir() {
  // A value that is not UTF-8 or is blank after trimming is passed over for the home folder; "
  // /tmp/p " gives "/tmp/p". The credential store keys its entries by the resulting folder, so a
  // different value also selects a different token.
  if (auto v = env("WOX_TV_PREFS_DIR"); v && util::is_valid_utf8(*v)) {
    std::string_view trimmed = util::trim(*v);
    if (!trimmed.empty()) return fs::path(std::string(trimmed));
  }
  auto home = home_dir();
  if (!home) return std::unexpected(home.error());
  return *home / ".brindlewick" / ".tarnvale";
}

std::expected<fs::path, std::string> prefs_file_path() {
  auto dir = prefs_dir();
  if (!dir) return std::unexpected(dir.error());
  return *dir / kFileName;
}

std::expected<fs::path, std::string> default_report_directory() {
  auto home = home_dir();
  std::optional<fs::path> home_opt;
  if (home) home_opt = *home;
  // This can succeed without a home folder, when XDG_CONFIG_HOME is absolute and the entry is an
  // absolute path, so it is tried before the home result is looked at.
  if (auto docs = xdg_documents_dir(home_opt)) return *docs / "Sablemoor Reports";
  if (home) return *home / "Documents" / "Sablemoor Reports";
  // Without a home folder, prefs_dir() can succeed only through WOX_TV_PREFS_DIR.
  auto dir = prefs_dir();
  if (dir) return *dir / "reports";
  return std::unexpected(std::string(kNoHome));
}

namespace {
// The most bytes of the preferences file that are read.
constexpr std::size_t kMaxFileBytes = 16 << 20;

// The file's record, or the defaults (with one "[prefs]" line) when it
// cannot be read or parsed; a missing file is the defaults without a line.
Preferences read_file_or_defaults(const fs::path& dir) {
  fs::path path = dir / kFileName;
  // Only a regular file within the cap: a FIFO or a device in its place
  // neither holds the load up nor fills memory.
  auto read = util::regular_file::read_regular(path, kMaxFileBytes);
  if (!read) {
    // No file yet is normal on a first start, so it is not logged.
    if (read.error().err == ENOENT) return loaded_defaults();
    std::fprintf(stderr, "[prefs] read failed (%s): %s\n", path.c_str(),
                 util::regular_file::read_error(read.error(), path, kMaxFileBytes).c_str());
    return loaded_defaults();
  }
  const std::string& text = *read;
  if (!util::is_valid_utf8(text)) {
    std::fprintf(stderr, "[prefs] read failed (%s): stream did not contain valid UTF-8\n",
                 path.c_str());
    return loaded_defaults();
  }
  auto parsed = parse(text);
  if (!parsed) {
    std::fprintf(stderr, "[prefs] parse failed (%s): %s; using defaults\n", path.c_str(),
                 parsed.error().c_str());
    return loaded_defaults();
  }
  Preferences p = std::move(*parsed);
  // A file may state version 0 outright; it is raised to 1, the same as a missing key.
  if (p.schema_version == 0) p.schema_version = 1;
  return p;
}

Preferences load_impl(bool with_token) {
  auto dir = prefs_dir();
  // Without a folder the credential store cannot be asked either, because its entries are kept per
  // folder.
  if (!dir) {
    std::fprintf(stderr, "[prefs] cannot resolve path: %s\n", dir.error().c_str());
    return loaded_defaults();
  }
  Preferences p = read_file_or_defaults(*dir);
  // The store holds the token, also when the file is missing or unreadable;
  // a token left in the file by an older version counts only while the
  // store has none.
  if (with_token) {
    if (auto stored = command_layer::credential_store::read_token(*dir)) p.mcp.token = std::move(*stored);
  }
  return p;
}
}  // namespace

Preferences load() { return load_impl(true); }

Preferences load_settings() { return load_impl(false); }

std::expected<void, std::string> save(const Preferences& p) {
  auto dir = prefs_dir();
  if (!dir) return std::unexpected(dir.error());
  // The file never holds the token.
  Preferences on_disk = p;
  // Only the copy loses its token; `p` keeps it for the credential store step below.
  on_disk.mcp.token.reset();
  // What is saved must load back: the reader takes 128 levels at most.
  if (auto fits = util::json::check_depth(util::json::nesting_depth(to_json(on_disk)), "preferences"); !fits)
    return std::unexpected(fmt::format("Preferences not saved: {}", fits.error()));
  std::string text;
  try {
    // Serializing before anything is stored means that data which cannot be written leaves both
    // the credential store and the old file unchanged.
    text = to_file_text(on_disk);
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("serialize prefs: {}", e.what()));
  }
  // A record without a token deletes the stored one. Saving what load_settings() returned would
  // therefore normally erase the token, so a record meant for saving should come from load().
  if (p.mcp.token) {
    if (auto r = command_layer::credential_store::store_token(*dir, *p.mcp.token); !r)
      return std::unexpected(r.error());
  } else {
    if (auto r = command_layer::credential_store::remove_token(*dir); !r) return std::unexpected(r.error());
  }
  // The file is replaced last, so a token still held in an old file is not dropped before the
  // credential store has accepted its successor. If this write fails, the change to the token has
  // already been made.
  return util::atomic_fs::write_atomic(*dir / kFileName, text);
}

}  // namespace command_layer::prefs
