// The spill settings of one run: the folder that receives spill files and the
// row count above which a node's rows go to disk instead of memory.
#pragma once

#include <cstdint>
#include <filesystem>

namespace regex_analysis::model {

struct SpillConfig {
  std::filesystem::path spill_dir;
  std::uint64_t threshold = 0;

  bool operator==(const SpillConfig&) const = default;
};

}  // namespace regex_analysis::model
