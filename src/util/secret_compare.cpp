/*
 * Refuses unequal lengths first, as CRYPTO_memcmp takes one length for both, and refuses empty
 * texts.
 */
#include "util/secret_compare.hpp"

#include <openssl/crypto.h>

namespace util::secret {

bool equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace util::secret
