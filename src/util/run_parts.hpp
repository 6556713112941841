// Work split into n parts run on a pool together with the caller: the
// caller takes part 0 and then every part no worker has begun, so a call
// ends even when every worker is taken (nested calls, a full pool, a pool
// that cannot start a thread) and no thread is started for it.
#pragma once

#include <cstddef>
#include <functional>

#include "util/thread_pool.hpp"

namespace util::thread_pool {

// Runs work(i) for every i < n, then, on the caller's thread and in order,
// done(i) as each part has ended. Returns when all have ended; the first
// exception of a part (or of a done, which ends the calls of done) is
// thrown again here.
void run_parts(ThreadPool& pool, std::size_t n, const std::function<void(std::size_t)>& work,
               const std::function<void(std::size_t)>& done);

// body(i) for every i < n, as run_parts with nothing done in order.
void parallel_for(ThreadPool& pool, std::size_t n, const std::function<void(std::size_t)>& body);

}  // namespace util::thread_pool
