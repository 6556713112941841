// Fast search for a fixed byte string in a block: two of its rarer bytes
// are compared sixteen or thirty-two positions at a time and only the
// positions where both agree are checked in full; ASCII letters may match
// either case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace line_search {

class LiteralFinder {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // With `ascii_caseless`, ASCII letters of the needle match either case
  // (and the needle is kept in lower case).
  explicit LiteralFinder(std::string needle, bool ascii_caseless = false);
  // The first occurrence at or after `from`, or npos.
  std::size_t find(std::string_view hay, std::size_t from) const;
  const std::string& needle() const { return needle_; }

 private:
  bool equal_at(const char* h) const;

  std::string needle_;
  std::string fold_;             // per needle byte: 0x20 where a letter matches either case, else 0
  bool caseless_ = false;
  std::size_t i1_ = 0, i2_ = 0;  // offsets of the two probe bytes, i1_ < i2_
};

// Number of "\n" bytes in the range.
std::size_t count_byte(const char* p, std::size_t n, char byte);

}  // namespace line_search
