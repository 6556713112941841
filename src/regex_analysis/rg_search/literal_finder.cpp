/*
 * Finds a literal by comparing two of its bytes, chosen by the constructor for being rare in log
 * text, and runs a full memcmp only where both agree. With SSE2, find() tests 16 candidate starts
 * at a time and leaves the rest to a plain loop. count_byte() splits its work the same way.
 */
#include "regex_analysis/rg_search/literal_finder.hpp"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace regex_analysis::rg_search {
namespace {

// How common a byte is in log text, higher is more common (a rough rank:
// white space, digits, lower-case letters and separators first).
int commonness(unsigned char c) {
  if (c == ' ') return 255;
  if (c >= '0' && c <= '9') return 200;
  static constexpr std::string_view freq = "etaoinsrhldcumfpgwybvkxjqz";
  // Runs from 190 for 'e' down to 90 for 'z'; capitals run from 120 down to 70.
  if (c >= 'a' && c <= 'z') return 190 - static_cast<int>(freq.find(static_cast<char>(c))) * 4;
  if (c >= 'A' && c <= 'Z') return 120 - static_cast<int>(freq.find(static_cast<char>(c - 'A' + 'a'))) * 2;
  switch (c) {
    case '=': case ':': case '.': case '-': case '_': case '/': case ',': return 170;
    case '\t': case '"': case '[': case ']': case '(': case ')': return 110;
    default: return c >= 0x80 ? 90 : 60;
  }
}

}  // namespace

LiteralFinder::LiteralFinder(std::string needle) : needle_(std::move(needle)) {
  // The rarest byte, then the rarest other position.
  std::size_t a = 0;
  for (std::size_t i = 1; i < needle_.size(); ++i)
    if (commonness(static_cast<unsigned char>(needle_[i])) < commonness(static_cast<unsigned char>(needle_[a]))) a = i;
  // In "error" the first 'r' (162) is the rarest, so `a` is 1; `b` starts at 0 and moves to 'o'
  // (178), which ranks below 'e' (190).
  std::size_t b = a == 0 ? 1 : 0;
  for (std::size_t i = 0; i < needle_.size(); ++i) {
    // A second position with the same byte would filter less, so one is kept only when the needle
    // has no other byte.
    if (i == a || needle_[i] == needle_[a]) continue;
    if (commonness(static_cast<unsigned char>(needle_[i])) < commonness(static_cast<unsigned char>(needle_[b])) ||
        needle_[b] == needle_[a] || b == a)
      b = i;
  }
  // A needle shorter than two bytes has no second position, and `b` would point past its end.
  if (needle_.size() < 2) b = a;
  i1_ = std::min(a, b);
  i2_ = std::max(a, b);
}

std::size_t LiteralFinder::find(std::string_view hay, std::size_t from) const {
  const std::size_t n = needle_.size();
  if (n == 0) return from <= hay.size() ? from : npos;
  // The length test comes first because the subtraction would wrap around for a haystack shorter
  // than the needle.
  if (hay.size() < n || from > hay.size() - n) return npos;
  const char* h = hay.data();
  const char* nd = needle_.data();
  std::size_t pos = from;            // candidate start
  const std::size_t last = hay.size() - n;  // the last possible start
#ifdef __SSE2__
  const __m128i v1 = _mm_set1_epi8(nd[i1_]);
  const __m128i v2 = _mm_set1_epi8(nd[i2_]);
  // All 16 starts must be at most `last`; this also keeps the load at `i2_` inside the haystack.
  while (pos + 16 <= last + 1) {
    __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + pos + i1_));
    __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + pos + i2_));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(b1, v1), _mm_cmpeq_epi8(b2, v2))));
    while (mask) {
      unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (std::memcmp(h + pos + bit, nd, n) == 0) return pos + bit;
      // Clears the lowest set bit; going from the lowest bit up returns the leftmost match.
      mask &= mask - 1;
    }
    pos += 16;
  }
#endif
  for (; pos <= last; ++pos) {
    if (h[pos + i1_] == nd[i1_] && h[pos + i2_] == nd[i2_] && std::memcmp(h + pos, nd, n) == 0) return pos;
  }
  return npos;
}

std::size_t count_byte(const char* p, std::size_t n, char byte) {
  std::size_t count = 0;
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i v = _mm_set1_epi8(byte);
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= n) {
    // Up to 255 rounds fit in the byte counters.
    __m128i acc = _mm_setzero_si128();
    std::size_t rounds = std::min<std::size_t>((n - i) / 16, 255);
    for (std::size_t r = 0; r < rounds; ++r, i += 16) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      // An equal byte compares as 0xFF, which is -1, so subtracting it adds one to that counter.
      acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(x, v));
    }
    __m128i sums = _mm_sad_epu8(acc, zero);
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; i < n; ++i) count += p[i] == byte;
  return count;
}

}  // namespace regex_analysis::rg_search
