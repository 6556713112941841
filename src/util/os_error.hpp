// The operating system's text for an errno value in the form that the
// program's messages carry: "No such file or directory (os error 2)".
#pragma once

#include <string>

namespace util {

std::string os_error(int err);

}  // namespace util
