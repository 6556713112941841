/*
 * Draws 16 random bytes and has them formatted as a UUID.
 */
#include "file_model/file_id.hpp"

#include <random>
#include <stdexcept>

#include <openssl/rand.h>

#include "util/hex_text.hpp"

namespace file_model::file_id {

std::string new_uuid_v4() {
  std::array<unsigned char, 16> b{};
  // RAND_bytes answers 1 on success; otherwise std::random_device supplies the bytes one by one.
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
    std::random_device rd;
    for (auto& c : b) c = static_cast<unsigned char>(rd());
  }
  return util::uuid_v4_text(b);
}

}  // namespace file_model::file_id
