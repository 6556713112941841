#include "file_model/sidecar_writer.hpp"

#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "file_model/file_stat.hpp"
#include "file_model/index_cache.hpp"
#include "util/path_display.hpp"
#include "util/thread_pool.hpp"

namespace file_model::index_cache {

namespace fs = std::filesystem;

namespace {

// The writer's thread (a pool of one, started with the first write) and the
// sidecar keys of the writes queued or under way.
class Writer {
 public:
  void submit(std::string key, std::function<void()> job) {
    std::shared_ptr<util::thread_pool::ThreadPool> pool;
    {
      std::lock_guard lock(mutex_);
      keys_.insert(key);
      if (!pool_) pool_ = std::make_shared<util::thread_pool::ThreadPool>(1, "index-cache");
      pool = pool_;
    }
    auto finish = [this, key] {
      std::lock_guard lock(mutex_);
      keys_.erase(keys_.find(key));
      done_.notify_all();
    };
    // A write that throws is reported by the pool; its key goes all the same.
    pool->submit(
        [job = std::move(job), finish] {
          struct Finish {
            const decltype(finish)& f;
            ~Finish() { f(); }
          } at_end{finish};
          job();
        },
        finish);
  }

  void wait_for(const std::string& key) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return !keys_.contains(key); });
  }

  void wait_all() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return keys_.empty(); });
  }

  void shutdown() {
    wait_all();  // what is queued is written, not dropped
    std::shared_ptr<util::thread_pool::ThreadPool> pool;
    {
      std::lock_guard lock(mutex_);
      pool = std::move(pool_);
    }
    if (pool) pool->shutdown();
  }

  ~Writer() { shutdown(); }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::unordered_multiset<std::string> keys_;
  std::shared_ptr<util::thread_pool::ThreadPool> pool_;
};

Writer g_writer;

}  // namespace

void write_in_background(fs::path log_path, std::shared_ptr<const file_model::line_index::LineIndex> index,
                         std::uint64_t scanned_bytes, std::optional<unsigned __int128> modified_nanos) {
  std::string key = sidecar_key(log_path);
  g_writer.submit(std::move(key), [log_path = std::move(log_path), index = std::move(index), scanned_bytes,
                                   modified_nanos] {
    std::string error;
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

void wait_for_background_write(const fs::path& log_path) { g_writer.wait_for(sidecar_key(log_path)); }

void wait_for_background_writes() { g_writer.wait_all(); }

void shutdown_background_writes() { g_writer.shutdown(); }

}  // namespace file_model::index_cache
