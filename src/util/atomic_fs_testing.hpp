// The test seam of atomic_fs, for tests only: the next write fails at a
// chosen step, so that the failure paths can be reached.
#pragma once

#include <string_view>

namespace util::atomic_fs {

// Makes the next write fail at the named step ("write", "fsync", "rename"),
// once. Empty clears it.
void fail_next_step_for_test(std::string_view step);

}  // namespace util::atomic_fs
