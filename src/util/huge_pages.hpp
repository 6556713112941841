// Advice that a large buffer, not yet touched, be backed by transparent
// huge pages: written front to back once, it then costs a fault per 2 MiB
// instead of one per 4 KiB, and far fewer page-table entries to clear when
// it is given back.
#pragma once

#include <cstddef>
#include <vector>

namespace util::huge_pages {

// Advises the whole 2 MiB pages within [data, data + bytes). Only advice:
// nothing changes where it is declined.
void advise(const void* data, std::size_t bytes);

// A vector of `n` zeros whose storage was advised before its first touch.
template <class T>
std::vector<T> zeroed(std::size_t n) {
  std::vector<T> out;
  out.reserve(n);
  advise(out.data(), n * sizeof(T));
  out.resize(n);
  return out;
}

}  // namespace util::huge_pages
