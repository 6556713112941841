// Fresh random (version 4) UUIDs in their 36-character hyphenated
// lower-case form, from the system's cryptographic random source.
#pragma once

#include <string>

namespace commands {

std::string random_uuid();

}  // namespace commands
