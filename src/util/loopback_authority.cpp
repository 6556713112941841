/*
 * Formats both accepted spellings and compares the whole value, so "localhost:80" fails for port
 * 8080.
 */
#include "util/loopback_authority.hpp"

#include <fmt/format.h>

namespace util::loopback {

bool names_port(std::string_view value, std::string_view prefix, std::uint16_t port) {
  return value == fmt::format("{}127.0.0.1:{}", prefix, port) || value == fmt::format("{}localhost:{}", prefix, port);
}

}  // namespace util::loopback
