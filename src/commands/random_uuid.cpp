/*
 * Fills 16 bytes from OpenSSL's generator and formats them as text.
 */
#include "commands/random_uuid.hpp"

#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <stdexcept>

#include "util/hex_text.hpp"

namespace commands {

std::string random_uuid() {
  std::array<unsigned char, 16> b{};
  // Without this check a failure could pass the zeroed buffer on.
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) throw std::runtime_error("random source failed");
  return util::uuid_v4_text(b);
}

}  // namespace commands
