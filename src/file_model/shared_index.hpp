// The line indexes of the files open in this process, shared: every buffer
// of one unchanged file (the interface's and each engine worker's) reads
// through the same immutable index instead of loading or scanning again.
#pragma once

#include <filesystem>
#include <memory>

#include "file_model/file_stat.hpp"
#include "file_model/line_index.hpp"

namespace file_model::shared_index {

using SharedIndex = std::shared_ptr<const file_model::line_index::LineIndex>;

// The live index of the canonical path when it was built for a file of the
// same size and modification time; null otherwise.
SharedIndex find(const std::filesystem::path& canonical, const file_stat::FileStat& st);
void publish(const std::filesystem::path& canonical, const file_stat::FileStat& st, const SharedIndex& index);

}  // namespace file_model::shared_index
