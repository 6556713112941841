// The extension test that save dialogs, the write guard and the filter and
// workspace commands make on a path before they accept it.
#pragma once

#include <initializer_list>
#include <string_view>

namespace util {

// Whether the extension of the path's last component (after its last "."; a
// name whose only "." is its first character, and "..", have none) is one of
// `accepted`, ASCII case ignored.
bool has_extension(std::string_view path, std::initializer_list<std::string_view> accepted);

}  // namespace util
