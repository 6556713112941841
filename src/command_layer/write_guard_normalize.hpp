// Lexical path normalisation: "." components dropped, ".." resolved against
// the components before it, repeated and trailing separators removed; the
// file system is never consulted. POSIX rules: "/" separates and is the root.
#pragma once

#include <string>
#include <string_view>

namespace command_layer::write_guard {

std::string lexical_normalize(std::string_view path);

}  // namespace command_layer::write_guard
