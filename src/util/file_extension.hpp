// The one reading of a path's extension: where it starts in the path's last
// component, and the test that save dialogs, the write guard and the filter
// and workspace commands make on a path before they accept it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace util {

// Whether a "." that is the first character of the last component starts
// an extension (".pdf" read as extension "pdf") or belongs to the name (a
// hidden file's name, as std::filesystem reads it).
enum class LeadingDot { StartsExtension, PartOfName };

// The position in `path` of the "." that starts the extension of its last
// component (after its last "/"): the last "." of that component, or npos
// when it has none.
std::size_t extension_dot(std::string_view path, LeadingDot leading);

// Whether the extension of the path's last component (after its last "."; a
// name whose only "." is its first character, and "..", have none) is one of
// `accepted`, ASCII case ignored.
bool has_extension(std::string_view path, std::initializer_list<std::string_view> accepted);

}  // namespace util
