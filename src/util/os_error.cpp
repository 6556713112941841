#include "util/os_error.hpp"

#include <cstring>

#include <fmt/format.h>

namespace util {

std::string os_text(int err) {
  char buf[256];
  return ::strerror_r(err, buf, sizeof buf);  // the GNU variant answers the text
}

std::string os_error(int err) { return fmt::format("{} (os error {})", os_text(err), err); }

}  // namespace util
