/*
 * Checks the system's text for an errno value, with and without the number; an unknown number
 * still gets a text.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "util/os_error.hpp"

namespace {

TEST(OsError, SystemTextWithTheNumber) {
  EXPECT_EQ(util::os_error(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(util::os_error(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(util::os_error(99999), "Unknown error 99999 (os error 99999)");
  EXPECT_EQ(util::os_text(ENOENT), "No such file or directory");
  EXPECT_EQ(util::os_text(99999), "Unknown error 99999");
}

}  // namespace
