#include "util/os_error.hpp"

#include <cstring>

#include <fmt/format.h>

namespace util {

std::string os_error(int err) {
  char buf[256];
  const char* msg = ::strerror_r(err, buf, sizeof buf);  // the GNU variant answers the text
  return fmt::format("{} (os error {})", msg, err);
}

}  // namespace util
