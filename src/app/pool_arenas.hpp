// The CPU pool's thread starter: with jemalloc linked, the pool's workers
// allocate from an arena of their own, so the many threads of a run's split
// jobs do not queue on the locks of the arena every other thread shares.
#pragma once

#include "util/thread_pool.hpp"

namespace app::pool_arenas {

// Starts a worker that first moves to the pool's arena (made on first use);
// without jemalloc, or when no arena can be made, it starts as usual.
util::thread_pool::ThreadPool::Starter pool_thread_starter();

}  // namespace app::pool_arenas
