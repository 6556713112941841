// The operating system's text for an errno value in the form that the
// program's messages carry: "No such file or directory (os error 2)", and
// the bare text where a message carries only that. Both are safe to call
// from any thread, unlike strerror.
#pragma once

#include <string>

namespace util {

std::string os_error(int err);
// "No such file or directory"
std::string os_text(int err);

}  // namespace util
