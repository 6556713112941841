// The line indexes of the files open in this process, shared: every buffer
// of one unchanged file (the interface's and each engine worker's) reads
// through the same immutable index instead of loading or scanning again.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "file_model/file_stat.hpp"
#include "file_model/line_index.hpp"

namespace file_model::shared_index {

using SharedIndex = std::shared_ptr<const file_model::line_index::LineIndex>;

// The live indexes by canonical path; an index lives as long as a buffer
// holds it.
class IndexTable {
 public:
  // The live index of the canonical path when it was built for a file of the
  // same size and modification time; null otherwise.
  SharedIndex find(const std::filesystem::path& canonical, const file_stat::FileStat& st) const;
  void publish(const std::filesystem::path& canonical, const file_stat::FileStat& st, const SharedIndex& index);

 private:
  struct Entry {
    file_stat::FileStat stat;
    std::weak_ptr<const file_model::line_index::LineIndex> index;
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace file_model::shared_index
