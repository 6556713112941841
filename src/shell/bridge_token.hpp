// The per-launch secret of the bridge: random bytes from the system's
// generator, and a comparison whose time does not depend on where two
// tokens differ.
#pragma once

#include <string>
#include <string_view>

namespace shell::bridge_token {

// 32 random bytes as 64 lower-case hexadecimal digits; throws when the
// system's generator fails.
std::string generate();

bool equal(std::string_view a, std::string_view b);

}  // namespace shell::bridge_token
