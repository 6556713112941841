#include "app/workspace_batch.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "file_model/regular_file.hpp"
#include "mcp/state.hpp"
#include "regex_analysis/commands/file_checks.hpp"
#include "util/text.hpp"

namespace app {

namespace {

using command_layer::Json;

std::string text_of(const Json& entry, const char* key) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string trimmed(const std::string& s) { return std::string(util::trim(s)); }

std::expected<Json, std::string> read_workspace(const std::filesystem::path& file) {
  // Only a regular file, at most as large as the interface may save one: a
  // FIFO or a device must not hold the start-up up.
  constexpr std::size_t cap = regex_analysis::commands::kTextFileCap;
  auto text = file_model::regular_file::read_regular(file, cap);
  if (!text) {
    const std::string why = file_model::regular_file::read_error(text.error(), file, cap);
    if (text.error().too_large) return std::unexpected(why);
    return std::unexpected(fmt::format("Read error on {}: {}", file.string(), why));
  }
  Json doc = Json::parse(*text, nullptr, false);
  if (doc.is_discarded()) return std::unexpected(fmt::format("Invalid batch workspace: {} is not JSON", file.string()));
  const Json version = doc.is_object() && doc.contains("version") ? doc["version"] : Json(nullptr);
  if (version != 1 && version != 2)
    return std::unexpected(fmt::format("Unsupported batch workspace version: {}", version.dump()));
  if (!doc["entries"].is_array()) return std::unexpected(std::string("Invalid batch workspace: entries must be an array"));
  return doc;
}

// Opens one log entry: its session, with the filter file loaded when it names one.
std::expected<std::string, std::string> open_entry(command_layer::CommandRegistry& registry,
                                                   const std::filesystem::path& log,
                                                   const std::optional<std::filesystem::path>& filter) {
  auto meta = registry.call("open_file", {{"path", log.string()}});
  if (!meta) return std::unexpected(meta.error());
  auto session = registry.call("ra_create_session", {{"fileId", (*meta)["fileId"]}});
  if (!session) return std::unexpected(session.error());
  const std::string id = session->get<std::string>();
  if (filter) {
    auto loaded = registry.call("ra_load", {{"sessionId", id}, {"filePath", filter->string()}});
    if (!loaded) return std::unexpected(loaded.error());
  }
  return id;
}

}  // namespace

std::expected<void, std::string> load_workspace_batch(command_layer::CommandRegistry& registry,
                                                     const std::filesystem::path& file) {
  auto doc = read_workspace(file);
  if (!doc) return std::unexpected(doc.error());
  const std::filesystem::path folder = file.parent_path();
  // Paths in the file are relative to its folder unless absolute.
  auto resolved = [&](const std::string& p) {
    std::filesystem::path path(p);
    return path.is_absolute() ? path : folder / path;
  };
  mcp::McpBatch batch;
  batch.batch_path = file;
  for (const Json& entry : (*doc)["entries"]) {
    if (!entry.is_object()) continue;
    mcp::McpWorkspace w;
    w.status = "failed";
    if (text_of(entry, "sourceType") == "command") {
      // A command runs only with the user's consent, which this mode cannot ask.
      w.file_path = trimmed(text_of(entry, "sourceCommand"));
      if (w.file_path.empty()) continue;
      w.name = "[command] " + w.file_path;
      std::fprintf(stderr, "[MCP] batch entry not opened: %s: commands are not run in MCP server mode\n",
                   w.name.c_str());
    } else {
      const std::string source = trimmed(text_of(entry, "sourceFilePath"));
      if (source.empty()) continue;
      const std::filesystem::path log = resolved(source);
      const std::string filter_text = trimmed(text_of(entry, "sessionFilePath"));
      std::optional<std::filesystem::path> filter;
      if (!filter_text.empty()) filter = resolved(filter_text);
      w.name = log.filename().string();
      w.file_path = log.string();
      if (auto id = open_entry(registry, log, filter)) {
        w.session_id = *id;
        w.status = "loaded";
      } else {
        std::fprintf(stderr, "[MCP] batch entry not opened: %s: %s\n", w.file_path.c_str(), id.error().c_str());
      }
    }
    batch.workspaces.push_back(std::move(w));
  }
  std::fflush(stderr);
  *mcp::process_batch(registry.state())->lock_even_if_poisoned() = std::move(batch);
  return {};
}

}  // namespace app
