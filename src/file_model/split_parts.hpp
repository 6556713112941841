// One large log searched on all cores: ranges of its lines worked on by
// the process's CPU pool and the caller, the answers joined in file order by
// the caller; the smallest part worth a thread, and the thread count (the
// processor count, capped by the process's thread setting).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "file_model/line_index.hpp"

namespace file_model::split_parts {

// Below this many bytes a part is not worth a thread of its own. Tests
// lower it to split small files.
inline constexpr std::uint64_t kMinPartBytes = std::uint64_t{16} << 20;
void set_min_part_bytes(std::uint64_t bytes);
std::uint64_t min_part_bytes();

// The process's thread setting (`-threads`, util/cpu_pool.hpp), set once at
// start; nothing means the processor count.
void set_thread_cap(std::optional<std::size_t> cap);
std::size_t thread_count();

struct LineRange {
  std::uint64_t from = 0, to = 0;  // lines [from, to)
};

// Runs work(i) for every i < n: 0 on the caller's thread, the others on the
// process's one CPU pool (or on the caller's, while no worker is free); then, on the caller's thread and in order, done(i) as each part has
// ended. Returns when all have ended; the first exception of a part (or of
// a done, which ends the calls of done) is thrown again here.
void run_parts(std::size_t n, const std::function<void(std::size_t)>& work,
               const std::function<void(std::size_t)>& done);

}  // namespace file_model::split_parts
