// Freed heap memory goes back to the system: a fragmented working set made on
// another thread, let go, leaves the process's resident size once given back.
#include "util/free_memory.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace {

long resident_bytes() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

TEST(FreeMemory, FragmentedRowsFreedOnAWorkerLeaveTheResidentSet) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator holds freed blocks in its quarantine";
#endif
  constexpr std::size_t kBlocks = 1 << 20;  // 1 Mi blocks of 200 bytes: about 200 MiB
  std::vector<std::unique_ptr<char[]>> blocks(kBlocks);
  // Made on a worker, as a run's rows are, so they live in that thread's arena.
  std::thread([&] {
    for (auto& b : blocks) {
      b = std::make_unique<char[]>(200);
      b[0] = 1;
    }
  }).join();
  // Every 64th block kept: no free stretch reaches the arena's top, so the
  // allocator alone keeps the pages.
  for (std::size_t i = 0; i < kBlocks; ++i)
    if (i % 64 != 0) blocks[i].reset();
  const long before = resident_bytes();
  util::free_memory::give_back();
  const long after = resident_bytes();
  EXPECT_GT(before - after, 100L << 20) << "resident before " << before << ", after " << after;
}

}  // namespace
