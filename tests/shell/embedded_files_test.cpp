// The embedded file table: reading a pack, the lookup rules of a request
// path, and the pack built into the program.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/embedded_files.hpp"

namespace ef = shell::embedded_files;

namespace {

// Writes the lowest byte first: le(258, 4) gives 02 01 00 00. At most 8 bytes may be asked for,
// since shifting a 64-bit value by 64 or more is undefined.
std::string le(std::uint64_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// The encoder uses size both ways: it reads the room in out and writes back the compressed length.
// The final resize cuts the unused tail, which would otherwise count as part of the blob.
std::string brotli(const std::string& raw) {
  std::size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
  std::string out(size, '\0');
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                        reinterpret_cast<const std::uint8_t*>(raw.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// Builds a pack as the reader expects it: an 8-byte mark, the file and hash counts, the index, the
// hashes, then the compressed bytes. The index entry for "/x.css" takes 4 + 6 + 3 * 8 = 34 bytes.
std::string make_pack(const std::vector<std::pair<std::string, std::string>>& files,
                      const std::vector<std::string>& hashes = {}) {
  std::string index, blobs;
  for (auto& [path, raw] : files) {
    std::string c = brotli(raw);
    // The offset counts from the start of the blob section and is the size of blobs before this
    // file is added, so the entry has to be written before the append below.
    index += le(path.size(), 4) + path + le(blobs.size(), 8) + le(c.size(), 8) + le(raw.size(), 8);
    blobs += c;
  }
  std::string h;
  for (auto& x : hashes) h += le(x.size(), 4) + x;
  return "SBMUIPK1" + le(files.size(), 4) + le(hashes.size(), 4) + index + h + blobs;
}

// The 32-byte digest becomes 44 base64 characters. EVP_EncodeBlock also writes a closing zero,
// which fits the buffer but is not counted in n, so the returned string leaves it out.
std::string sha256_base64(const std::string& data) {
  unsigned char digest[32];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, digest, 32);
  return std::string(reinterpret_cast<char*>(b64), n);
}

}  // namespace

// The cases cover an exact path, one completed with .html, a folder's index.html and the fallback
// to the root page. Escapes are decoded first, and a malformed one such as %zz ends at the
// fallback instead of an error. A missing script gets the home page as well.
TEST(EmbeddedFiles, LookupRulesPickTheFirstCandidateThatExists) {
  const std::string pack = make_pack({{"/index.html", "<!doctype html>home"},
                                      {"/about.html", "<!doctype html>about"},
                                      {"/docs/index.html", "<!doctype html>docs"},
                                      {"/assets/app-1.js", "console.log(1)"},
                                      {"/a b.txt", "spaced"}});
  auto table = ef::Table::from_pack(pack);
  ASSERT_TRUE(table) << table.error();
  struct Case {
    const char* request;
    const char* key;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app-1.js", "/assets/app-1.js"},
      {"/assets/app-1.js/", "/assets/app-1.js"},  // one trailing slash dropped
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/a%20b.txt", "/a b.txt"},
      {"/nothing/here", "/index.html"},
      {"/assets/missing.js", "/index.html"},
      {"/%zz", "/index.html"},
  };
  for (auto& c : cases) {
    auto served = ef::serve(*table, c.request);
    ASSERT_TRUE(served) << c.request;
    // The key names the entry that was chosen, which tells a real match from the fallback.
    EXPECT_EQ(served->key, c.key) << c.request;
  }
  auto js = ef::serve(*table, "/assets/app-1.js");
  EXPECT_EQ(js->bytes, "console.log(1)");
  EXPECT_EQ(js->content_type, "text/javascript; charset=utf-8");
  EXPECT_FALSE(js->html);
  auto page = ef::serve(*table, "/about");
  EXPECT_EQ(page->bytes, "<!doctype html>about");
  EXPECT_TRUE(page->html);
}

// The fallback needs /index.html in the pack. Without it the lookup fails, and the error repeats
// the path as requested.
TEST(EmbeddedFiles, WithoutIndexAnUnknownPathIsNotFound) {
  auto table = ef::Table::from_pack(make_pack({{"/x.css", "a{}"}}));
  ASSERT_TRUE(table);
  auto served = ef::serve(*table, "/nope");
  ASSERT_FALSE(served);
  EXPECT_EQ(served.error(), "asset not found: /nope");
}

TEST(EmbeddedFiles, DamagedPacksAreRefused) {
  std::string good = make_pack({{"/index.html", "hello"}}, {"'sha256-x'"});
  ASSERT_TRUE(ef::Table::from_pack(good));
  // substr(8) drops the 8-byte mark, so the two packs differ in nothing else.
  EXPECT_FALSE(ef::Table::from_pack("SBMUIPK2" + good.substr(8)));
  // The header takes 16 bytes, so a cut at 20 keeps the first path length, 11, but none of the
  // path it announces.
  EXPECT_FALSE(ef::Table::from_pack(good.substr(0, 20)));
  // An entry whose bytes lie beyond the end.
  EXPECT_FALSE(ef::Table::from_pack(good.substr(0, good.size() - 3)));
}

TEST(EmbeddedFiles, ContentTypesFollowExtensionThenContent) {
  EXPECT_EQ(ef::content_type_for("/a.woff2", ""), "font/woff2");
  EXPECT_EQ(ef::content_type_for("/a.svg", ""), "image/svg+xml");
  // Without an extension the leading bytes decide; unknown content falls back to the generic
  // binary type.
  EXPECT_EQ(ef::content_type_for("/LICENSE", "\x89PNG...."), "image/png");
  EXPECT_EQ(ef::content_type_for("/LICENSE", "plain"), "application/octet-stream");
}

// The content hash a policy lists must match the script as served, so it is computed here from the
// unpacked bytes. The single quotes belong to the policy syntax and are part of the stored entry.
TEST(EmbeddedFiles, TheBuiltInPackHoldsThePageAndTheHashOfEveryScript) {
  auto table = ef::Table::builtin();
  ASSERT_TRUE(table) << table.error();
  auto index = ef::serve(*table, "/");
  ASSERT_TRUE(index);
  EXPECT_NE(index->bytes.find("<div id=\"app\"></div>"), std::string::npos);
  EXPECT_NE(index->bytes.find("<title>Sablemoor</title>"), std::string::npos);
  std::size_t scripts = 0;
  for (auto& key : table->keys()) {
    if (!key.ends_with(".js")) continue;
    ++scripts;
    auto js = ef::serve(*table, key);
    ASSERT_TRUE(js) << key;
    const std::string source = "'sha256-" + sha256_base64(js->bytes) + "'";
    EXPECT_NE(std::find(table->script_hashes().begin(), table->script_hashes().end(), source),
              table->script_hashes().end())
        << key;
  }
  // The loop would pass without checking anything if the pack held no scripts. The equal counts
  // below also catch a hash left in the list without a script.
  EXPECT_GT(scripts, 0u);
  EXPECT_EQ(scripts, table->script_hashes().size());
}
