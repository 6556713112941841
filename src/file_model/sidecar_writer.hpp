// The index cache's background writer: sidecars go to disk on one joinable
// thread, so that opening a file does not wait for them; opening a log waits
// for its own sidecar still on its way, and shutdown joins the thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

#include "file_model/line_index.hpp"
#include "util/thread_pool.hpp"

namespace file_model::index_cache {

class SidecarWriter {
 public:
  SidecarWriter() = default;
  SidecarWriter(const SidecarWriter&) = delete;
  SidecarWriter& operator=(const SidecarWriter&) = delete;
  ~SidecarWriter() { shutdown(); }

  // Queues `write` of the sidecar. The index is kept alive until written.
  // When the log no longer has the size and time it had when scanned
  // (`scanned`), the sidecar would describe other bytes: it is skipped.
  // Failures print "[index_cache] write skipped for {}: {}".
  void write_in_background(std::filesystem::path log_path,
                           std::shared_ptr<const file_model::line_index::LineIndex> index,
                           std::uint64_t scanned_bytes, std::optional<unsigned __int128> modified_nanos);
  // Waits until the background write of this log's sidecar, if any, has ended.
  void wait_for(const std::filesystem::path& log_path);
  // Waits until every background write has ended.
  void wait_all();
  // Writes what is queued, then joins the writer's thread; a later write
  // starts a new one. The program calls it as it ends.
  void shutdown();

 private:
  void submit(std::string key, std::function<void()> job);

  // The writer's thread (a pool of one, started with the first write) and
  // the sidecar keys of the writes queued or under way.
  std::mutex mutex_;
  std::condition_variable done_;
  std::unordered_multiset<std::string> keys_;
  std::shared_ptr<util::thread_pool::ThreadPool> pool_;
};

}  // namespace file_model::index_cache
