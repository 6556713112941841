// Fast search for a fixed byte string in a block: two of its rarer bytes
// are compared sixteen positions at a time and only the positions where
// both agree are checked in full.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace line_search {

class LiteralFinder {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  explicit LiteralFinder(std::string needle);
  // The first occurrence at or after `from`, or npos.
  std::size_t find(std::string_view hay, std::size_t from) const;
  const std::string& needle() const { return needle_; }

 private:
  std::string needle_;
  std::size_t i1_ = 0, i2_ = 0;  // offsets of the two probe bytes, i1_ < i2_
};

// Number of "\n" bytes in the range.
std::size_t count_byte(const char* p, std::size_t n, char byte);

}  // namespace line_search
