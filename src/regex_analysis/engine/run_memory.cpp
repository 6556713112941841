/*
 * Keeps a running total of the bytes that rows take and throws once it passes a limit. The meter
 * gathers an estimate locally and charges the shared atomic total in batches.
 */
#include "regex_analysis/engine/run_memory.hpp"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <new>
#include <string>

namespace regex_analysis::engine {

void RunMemory::charge(std::uint64_t bytes) {
  // fetch_add returns the old total, hence the second addition. A charge that throws stays
  // counted.
  const std::uint64_t now = used_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  if (now > limit_) throw std::bad_alloc();
}

std::uint64_t default_run_memory() {
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);) {
    unsigned long long kib = 0;
    // The value is in units of 1024 bytes: 8000000 gives 4096000000 bytes after halving.
    if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kib) == 1) return kib * 1024 / 2;
  }
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return UINT64_MAX;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) / 4;
}

void RowsMeter::count() {
  if (rows_.capacity() > room_) {
    pending_ += (rows_.capacity() - room_) * sizeof(ResultLine);
    room_ = rows_.capacity();
  }
  for (; seen_ < rows_.size(); ++seen_) {
    const ResultLine& r = rows_[seen_];
    pending_ += r.displayText.capacity() + r.originalText.capacity();
    for (const auto& c : r.captures) pending_ += sizeof(c) + c.capacity();
  }
  if (pending_ >= kBatch) {
    // Cleared before charging, because charge may throw and the same bytes must not be counted
    // twice.
    const std::uint64_t bytes = pending_;
    pending_ = 0;
    memory_->charge(bytes);
  }
}

}  // namespace regex_analysis::engine
