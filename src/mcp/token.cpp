/*
 * Chooses, mints and stores the bearer token. `resolve_and_persist_mcp_token` tries the sources in
 * order and returns at the first that yields a token, while `regenerate_token` mints one
 * regardless. Both store through `store_token`, which needs the preferences directory, but they
 * treat a failure to store differently.
 */
#include "mcp/token.hpp"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "command_layer/credential_store.hpp"
#include "command_layer/prefs.hpp"
#include "util/text.hpp"
#include "util/unicode_space.hpp"

namespace mcp {

namespace {

// A text that holds something once its white space at both ends is gone.
std::optional<std::string> not_blank(std::string_view value) {
  std::string_view trimmed = util::trim_unicode(value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> token_from_environment() {
  const char* value = std::getenv(kTokenEnvVar);
  // A value that is not valid UTF-8 counts as not set, and the next source is tried.
  if (!value || !util::is_valid_utf8(value)) return std::nullopt;
  return not_blank(value);
}

}  // namespace

std::string generate_token() {
  unsigned char bytes[32];
  // Without random bytes no token is made: the exception passes through both callers.
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the agent token");
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve(43);
  std::size_t i = 0;
  for (; i + 3 <= sizeof bytes; i += 3) {
    // Three bytes form 24 bits, cut into four 6-bit indexes: bytes 1, 2, 3 give 0, 16, 8, 3, which
    // is "AQID". Ten rounds use 30 bytes and write 40 characters.
    unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // Two bytes remain: three characters, no padding.
  unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
  out += kAlphabet[(v >> 18) & 63];
  out += kAlphabet[(v >> 12) & 63];
  // Only four bits are left here, so the low two bits of the index are zero.
  out += kAlphabet[(v >> 6) & 63];
  return out;
}

std::expected<void, std::string> store_token(std::string_view token) {
  auto dir = command_layer::prefs::prefs_dir();
  if (!dir) return std::unexpected(dir.error());
  return command_layer::credential_store::store_token(*dir, token);
}

std::string resolve_and_persist_mcp_token() {
  if (auto from_env = token_from_environment()) return *from_env;
  command_layer::prefs::Preferences prefs = command_layer::prefs::load();
  if (prefs.mcp.regenerate_token_each_start) return generate_token();
  // A stored token that is blank counts as none and is replaced below.
  if (prefs.mcp.token)
    if (auto stored = not_blank(*prefs.mcp.token)) return *stored;
  std::string token = generate_token();
  if (auto stored = store_token(token); !stored) {
    std::fprintf(stderr, "[MCP] failed to persist token to prefs: %s\n", stored.error().c_str());
    std::fflush(stderr);
  }
  return token;
}

std::expected<std::string, std::string> regenerate_token() {
  std::string token = generate_token();
  // The new token is dropped when it cannot be stored, unlike at a start, so the caller never gets
  // one that would not last.
  if (auto stored = store_token(token); !stored) return std::unexpected(stored.error());
  return token;
}

}  // namespace mcp
