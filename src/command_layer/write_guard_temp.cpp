/*
 * Gives the guard's namespace its two temporary folder calls by passing them straight on to util.
 */
#include "command_layer/write_guard_temp.hpp"

#include "util/private_temp_dir.hpp"

namespace command_layer::write_guard {

namespace fs = std::filesystem;

fs::path system_temp_dir() { return util::private_temp::system_temp_dir(); }

std::expected<fs::path, std::string> private_temp_dir() { return util::private_temp::private_temp_dir(); }

}  // namespace command_layer::write_guard
