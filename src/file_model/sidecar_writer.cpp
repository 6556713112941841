/*
 * Writes line-index sidecars on a single background thread and lets callers wait for them. Each
 * write's key enters keys_ before its job is queued and leaves when the job ends, and the waits
 * watch that set. mutex_ guards keys_ and pool_, and is not held while a job runs.
 */
#include "file_model/sidecar_writer.hpp"

#include <fmt/format.h>

#include "file_model/file_stat.hpp"
#include "file_model/index_cache.hpp"
#include "util/path_display.hpp"

namespace file_model::index_cache {

namespace fs = std::filesystem;

void SidecarWriter::submit(std::string key, std::function<void()> job) {
  std::shared_ptr<util::thread_pool::ThreadPool> pool;
  {
    std::lock_guard lock(mutex_);
    keys_.insert(key);
    if (!pool_) pool_ = std::make_shared<util::thread_pool::ThreadPool>(1, "index-cache");
    // The copy keeps the pool alive for the submit below, even if shutdown takes pool_ in between.
    pool = pool_;
  }
  auto finish = [this, key] {
    std::lock_guard lock(mutex_);
    // Erases one entry by iterator. Erasing by key would drop both of two queued writes of one
    // log, and wait_for would return while the second was still to come.
    keys_.erase(keys_.find(key));
    done_.notify_all();
  };
  // A write that throws is reported by the pool; its key goes all the same.
  pool->submit(
      [job = std::move(job), finish] {
        // The destructor runs whether job returns or throws, so no waiter hangs on a failed write.
        struct Finish {
          const decltype(finish)& f;
          ~Finish() { f(); }
        } at_end{finish};
        job();
      },
      finish);
}

void SidecarWriter::wait_for(const fs::path& log_path) {
  const std::string key = sidecar_key(log_path);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return !keys_.contains(key); });
}

void SidecarWriter::wait_all() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return keys_.empty(); });
}

void SidecarWriter::shutdown() {
  wait_all();  // what is queued is written, not dropped
  std::shared_ptr<util::thread_pool::ThreadPool> pool;
  {
    std::lock_guard lock(mutex_);
    // Leaves pool_ null, so a later submit starts a new pool. The pool is shut down outside the
    // lock because a job's finish needs mutex_ to end.
    pool = std::move(pool_);
  }
  if (pool) pool->shutdown();
}

void SidecarWriter::write_in_background(fs::path log_path, std::shared_ptr<const file_model::line_index::LineIndex> index,
                                        std::uint64_t scanned_bytes, std::optional<unsigned __int128> modified_nanos) {
  // Taken before log_path is moved into the job.
  std::string key = sidecar_key(log_path);
  submit(std::move(key), [log_path = std::move(log_path), index = std::move(index), scanned_bytes, modified_nanos] {
    std::string error;
    // Checked on the writer's thread just before writing, so changes made while the job was queued
    // count too.
    auto now = file_stat::stat_path(log_path);
    if (!now || now->size != scanned_bytes || now->modified_nanos != modified_nanos) {
      error = "the file changed while it was indexed";
    } else if (auto w = write(log_path, *index); !w) {
      error = w.error();
    }
    if (!error.empty())
      fmt::print(stderr, "[index_cache] write skipped for {}: {}\n", util::path_display::display(log_path), error);
  });
}

}  // namespace file_model::index_cache
