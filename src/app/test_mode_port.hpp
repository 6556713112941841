// The port rule of the test mode: the automation bridge takes the port and
// the port after it, so 1 to 65533 are usable.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace app::test_mode {

std::expected<std::uint16_t, std::string> port_from_value(std::string_view value);

}  // namespace app::test_mode
