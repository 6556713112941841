/*
 * Writes random bytes out as hexadecimal text and hands token comparison to the shared secret
 * comparison.
 */
#include "shell/bridge_token.hpp"

#include <openssl/rand.h>

#include <stdexcept>

#include "util/secret_compare.hpp"

namespace shell::bridge_token {

std::string generate() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the bridge token");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // The high half comes first, so the byte 0x3f gives "3f".
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

bool equal(std::string_view a, std::string_view b) { return util::secret::equal(a, b); }

}  // namespace shell::bridge_token
