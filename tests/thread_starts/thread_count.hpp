// The threads of this test binary: how many it has started so far, and how
// many live now.
#pragma once

#include <cstddef>

namespace thread_starts {

std::size_t threads_started();
std::size_t live_threads();

}  // namespace thread_starts
