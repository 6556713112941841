// Logs are read through the program's one door for reading a file
// (util/regular_file): only regular files, never past a cap.
#pragma once

#include "util/regular_file.hpp"

namespace file_model {
namespace regular_file = util::regular_file;
}  // namespace file_model
