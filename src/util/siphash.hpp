// SipHash-1-3 over a byte stream, fed piece by piece or given whole: the
// fingerprint of an analysis tree and the view-order cache keys of the
// table views are made with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace util {

class SipHasher13 {
 public:
  SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);
  void write(const void* data, std::size_t n);
  void write_u64(std::uint64_t v);
  void write_u8(std::uint8_t v) { write(&v, 1); }
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t m);
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;
  std::size_t ntail_ = 0;
  std::uint64_t length_ = 0;
};

// The hash of one whole text.
std::uint64_t siphash13(std::string_view data, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace util
