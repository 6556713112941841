/*
 * Turns a packed block of Brotli-compressed files into a lookup table and answers request paths
 * from it. Table::from_pack checks the layout and keeps views into the pack instead of copies, so
 * the pack's memory must outlive the table and what serve returns. serve decodes the path, picks a
 * key, decompresses the entry and derives the content type.
 */
#include "shell/embedded_files.hpp"

#include <brotli/decode.h>

#include <cstring>

#include <fmt/format.h>

#include "util/hex_text.hpp"

extern "C" const char sablemoor_ui_pack_begin[];
extern "C" const char sablemoor_ui_pack_end[];

namespace shell::embedded_files {

namespace {

// A cursor whose failed reads give zero or an empty view, leave pos where it was and clear `ok`.
// The flag is never set again, so a caller can make several reads and test it once.
struct Reader {
  std::string_view data;
  std::size_t pos = 0;
  bool ok = true;

  std::uint64_t uint(int bytes) {
    if (pos + bytes > data.size()) {
      ok = false;
      return 0;
    }
    std::uint64_t v = 0;
    // The number is little-endian, so the loop starts at its last byte: 01 02 00 00 reads as
    // 0x0201, or 513.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[pos + i]);
    pos += bytes;
    return v;
  }
  std::string_view take(std::uint64_t n) {
    // Comparing n with the bytes left avoids pos + n, which could wrap for a huge 64-bit length
    // read from the pack.
    if (!ok || n > data.size() - pos) {
      ok = false;
      return {};
    }
    auto s = data.substr(pos, n);
    pos += n;
    return s;
  }
};

constexpr std::string_view kMagic = "SBMUIPK1";

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::expected<Table, std::string> Table::from_pack(std::string_view pack) {
  Reader r{pack};
  if (r.take(kMagic.size()) != kMagic) return std::unexpected(std::string("not an interface pack"));
  // After the two counts come the file records (path length, path, offset, compressed size, full
  // size), then the length-prefixed hashes, then the compressed data.
  auto count = r.uint(4);
  auto hash_count = r.uint(4);
  struct Raw {
    std::string path;
    std::uint64_t offset, csize, size;
  };
  std::vector<Raw> raws;
  // Testing r.ok here ends the loop at the first failed read, however large the stated count is.
  for (std::uint64_t i = 0; i < count && r.ok; ++i) {
    Raw e;
    e.path = std::string(r.take(r.uint(4)));
    e.offset = r.uint(8);
    e.csize = r.uint(8);
    e.size = r.uint(8);
    raws.push_back(std::move(e));
  }
  Table t;
  for (std::uint64_t i = 0; i < hash_count && r.ok; ++i)
    t.script_hashes_.emplace_back(r.take(r.uint(4)));
  if (!r.ok) return std::unexpected(std::string("interface pack is truncated"));
  // Entry offsets count from this point, just after the hashes, not from the start of the pack.
  std::string_view blobs = pack.substr(r.pos);
  for (auto& e : raws) {
    // The first test keeps the subtraction from wrapping. With 100 bytes of data, offset 90 and
    // size 20 are refused, since 20 is more than the 10 left.
    if (e.offset > blobs.size() || e.csize > blobs.size() - e.offset)
      return std::unexpected(fmt::format("interface pack entry {} lies outside the pack", e.path));
    t.entries_.emplace(std::move(e.path), Entry{blobs.substr(e.offset, e.csize), e.size});
  }
  return t;
}

std::expected<Table, std::string> Table::builtin() {
  return from_pack(std::string_view(sablemoor_ui_pack_begin,
                                    static_cast<std::size_t>(sablemoor_ui_pack_end - sablemoor_ui_pack_begin)));
}

const Entry* Table::find(std::string_view key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> Table::keys() const {
  std::vector<std::string> out;
  for (auto& [k, _] : entries_) out.push_back(k);
  return out;
}

std::string percent_decode(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Decoding is a single pass: "a%20b" gives "a b", and "%2541" gives "%41", which is not
    // decoded again.
    if (path[i] == '%' && i + 2 < path.size()) {
      int hi = util::hex_digit(path[i + 1]), lo = util::hex_digit(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += path[i];
  }
  return out;
}

std::string content_type_for(std::string_view key, std::string_view bytes) {
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".eot", "application/vnd.ms-fontobject"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
      {".md", "text/markdown; charset=utf-8"},
      {".map", "application/json"},
  };
  for (auto& [ext, type] : kTypes)
    if (ends_with(key, ext)) return std::string(type);
  // No known extension: look at the content.
  if (bytes.starts_with("\x89PNG")) return "image/png";
  if (bytes.starts_with("<!doctype html") || bytes.starts_with("<!DOCTYPE html") ||
      bytes.starts_with("<html"))
    return "text/html; charset=utf-8";
  return "application/octet-stream";
}

std::expected<Served, std::string> serve(const Table& table, std::string_view raw_path) {
  std::string_view p = raw_path;
  if (p.ends_with('/')) p.remove_suffix(1);
  std::string path = percent_decode(p);
  std::string key;
  if (path.empty()) {
    key = "/index.html";
  } else {
    if (path.front() != '/') path.insert(path.begin(), '/');
    // For "/about/" the order is "/about", "/about.html", "/about/index.html", "/index.html". An
    // unknown path therefore gets the index page, and the error below is reached only when the
    // table has no index either.
    for (std::string candidate : {path, path + ".html", path + "/index.html", std::string("/index.html")}) {
      if (table.find(candidate)) {
        key = std::move(candidate);
        break;
      }
    }
  }
  const Entry* e = key.empty() ? nullptr : table.find(key);
  if (!e) return std::unexpected(fmt::format("asset not found: {}", path));
  Served s;
  s.key = key;
  s.bytes.resize(e->size);
  std::size_t out_size = e->size;
  auto rc = BrotliDecoderDecompress(e->compressed.size(),
                                    reinterpret_cast<const std::uint8_t*>(e->compressed.data()),
                                    &out_size, reinterpret_cast<std::uint8_t*>(s.bytes.data()));
  // Data that decodes to more than the recorded size fails for lack of room; data that decodes to
  // less is caught by comparing the sizes.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != e->size)
    return std::unexpected(fmt::format("asset {} could not be decompressed", key));
  s.compressed = e->compressed;
  s.content_type = content_type_for(key, s.bytes);
  s.html = s.content_type.starts_with("text/html");
  return s;
}

}  // namespace shell::embedded_files
