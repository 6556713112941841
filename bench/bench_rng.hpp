// The benchmarks' generator of synthetic data: a xorshift sequence, the same
// for the same seed, so that every run measures the same rows.
#pragma once

#include <cstdint>

namespace bench {

struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
};

}  // namespace bench
