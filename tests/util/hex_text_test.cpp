/*
 * Checks the lower-case hex text of bytes and the UUID text, which overwrites six bits of its
 * sixteen input bytes.
 */
#include <gtest/gtest.h>

#include "util/hex_text.hpp"

namespace {

TEST(HexText, LowerCaseBytesAndTheUuidForm) {
  const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(util::hex_lower(bytes, sizeof bytes), "000fa0ff");
  EXPECT_EQ(util::hex_lower(bytes, 0), "");

  std::array<unsigned char, 16> all{};
  all.fill(0xff);
  // Version nibble 4, variant bits 10.
  EXPECT_EQ(util::uuid_v4_text(all), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  // Zero input shows the fixed bits being set.
  EXPECT_EQ(util::uuid_v4_text({}), "00000000-0000-4000-8000-000000000000");
}

}  // namespace
