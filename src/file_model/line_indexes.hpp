// The line indexes of one process: the live ones that every buffer of an
// unchanged file shares, and the sidecars on their way to disk. The
// composition keeps one in the shared state; it outlives the buffers opened
// through it.
#pragma once

#include "file_model/shared_index.hpp"
#include "file_model/sidecar_writer.hpp"

namespace file_model::line_indexes {

struct LineIndexes {
  shared_index::IndexTable live;
  index_cache::SidecarWriter sidecars;
};

}  // namespace file_model::line_indexes
