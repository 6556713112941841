// The user's preferences: one JSON file ("preferences.tvpref") holding the
// interface's settings, the agent server's settings and the trusted
// workspace files. Loading never fails (defaults plus one "[prefs]" line);
// saving replaces the file atomically and keeps the agent token in the
// protected credential store instead of the file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json_reader.hpp"

namespace command_layer::prefs {

using Json = util::json::Json;

inline constexpr const char* kFileName = "preferences.tvpref";
inline constexpr const char* kNoHome = "could not determine user home directory";

struct McpPrefs {
  std::optional<std::string> token;
  bool regenerate_token_each_start = false;
  bool allow_non_local_ollama = false;
  bool operator==(const McpPrefs&) const = default;
};

struct WorkspacePrefs {
  std::vector<std::string> trusted_tvbatch_hashes;
  bool operator==(const WorkspacePrefs&) const = default;
};

struct Preferences {
  std::uint32_t schema_version = 1;
  Json data = Json::object();
  McpPrefs mcp;
  WorkspacePrefs workspace;
  bool operator==(const Preferences&) const = default;
};

// The record as its JSON object (keys in record order, `token` included).
Json to_json(const Preferences& p);
// Reads a record by the preferences' reading rules: every key may be
// missing, unknown keys are ignored, a repeated key or a wrong type fails.
// `doc` gives the positions of the messages (null for values not from text).
std::expected<Preferences, std::string> from_json(const Json& value,
                                                  const util::json::Document* doc);
std::expected<Preferences, std::string> parse(std::string_view text);
// The file's exact text: two-space indentation, the keys of every object
// inside `data` in byte order, `token` as given (save writes null there).
std::string to_file_text(const Preferences& p);

// The home folder: USERPROFILE, else HOME, taken as they are.
std::expected<std::filesystem::path, std::string> home_dir();
std::expected<std::filesystem::path, std::string> prefs_dir();
std::expected<std::filesystem::path, std::string> prefs_file_path();
std::expected<std::filesystem::path, std::string> default_report_directory();

Preferences load();
// The same without asking the credential store (the token is the file's,
// normally null): for readers that only need the settings, so that a file
// write never waits for, or unlocks, the keyring.
Preferences load_settings();
std::expected<void, std::string> save(const Preferences& p);

}  // namespace command_layer::prefs
