// The interface files built into the program: a table from absolute path
// ("/index.html", "/assets/...") to Brotli-compressed bytes, with the
// SHA-256 sources of the script bundles, and the lookup of a request path.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::embedded_files {

struct Entry {
  std::string_view compressed;
  std::uint64_t size = 0;
};

class Table {
 public:
  // Reads a pack (the layout written by ui/scripts/pack.mjs).
  static std::expected<Table, std::string> from_pack(std::string_view pack);
  // The pack linked into this program.
  static std::expected<Table, std::string> builtin();

  const Entry* find(std::string_view key) const;
  const std::vector<std::string>& script_hashes() const { return script_hashes_; }
  std::vector<std::string> keys() const;

 private:
  std::map<std::string, Entry, std::less<>> entries_;
  std::vector<std::string> script_hashes_;
};

struct Served {
  std::string key;  // the table key that answered
  std::string bytes;
  std::string_view compressed;  // the built-in Brotli form of `bytes`
  std::string content_type;
  bool html = false;
};

// Percent-decodes a path; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view path);

// Finds the file for a request path (without query): drop one trailing "/",
// percent-decode, "" means index.html, then the path itself, path + ".html",
// path + "/index.html", and last index.html. Decompresses it.
std::expected<Served, std::string> serve(const Table& table, std::string_view raw_path);

std::string content_type_for(std::string_view key, std::string_view bytes);

}  // namespace shell::embedded_files
