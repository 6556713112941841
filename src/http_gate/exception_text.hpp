// The text an answer carries for an exception that left a handler: its
// message, "out of memory" for a failed allocation.
#pragma once

#include <exception>
#include <string>

namespace http_gate {

std::string exception_text(std::exception_ptr ep);

}  // namespace http_gate
