// The index cache's background writer: sidecars go to disk on one joinable
// thread, so that opening a file does not wait for them; opening a log waits
// for its own sidecar still on its way, and shutdown joins the thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "file_model/line_index.hpp"

namespace file_model::index_cache {

// Queues `write` of the sidecar. The index is kept alive until written. When
// the log no longer has the size and time it had when scanned (`scanned`),
// the sidecar would describe other bytes: it is skipped. Failures print
// "[index_cache] write skipped for {}: {}".
void write_in_background(std::filesystem::path log_path,
                         std::shared_ptr<const file_model::line_index::LineIndex> index,
                         std::uint64_t scanned_bytes, std::optional<unsigned __int128> modified_nanos);
// Waits until the background write of this log's sidecar, if any, has ended.
void wait_for_background_write(const std::filesystem::path& log_path);
// Waits until every background write has ended.
void wait_for_background_writes();
// Writes what is queued, then joins the writer's thread; a later write
// starts a new one. The program calls it as it ends.
void shutdown_background_writes();

}  // namespace file_model::index_cache
