#include "line_search/literal_finder.hpp"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SABLEMOOR_RG_AVX2 1
#endif

namespace line_search {
namespace {

// The two probe bytes of a needle: their offsets, their bytes and their
// fold bits (0x20 where a letter matches either case, else 0).
struct Probe {
  std::size_t i1, i2;
  char c1, c2;
  char f1, f2;
};

#ifdef SABLEMOOR_RG_AVX2
// The build targets plain x86-64; the 32-byte forms below are chosen at run
// time when the processor has them.
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

// `find` for 32 candidate starts at a time: returns the first start in
// [pos, last] found in full, or `last + 1` with `*next` the first start
// still to check one by one.
template <class Equal>
__attribute__((target("avx2"))) std::size_t find_avx2(const char* h, std::size_t pos, std::size_t last,
                                                      const Probe& probe, std::size_t* next, const Equal& equal) {
  const std::size_t i1 = probe.i1, i2 = probe.i2;
  const __m256i v1 = _mm256_set1_epi8(probe.c1);
  const __m256i v2 = _mm256_set1_epi8(probe.c2);
  const __m256i f1 = _mm256_set1_epi8(probe.f1);
  const __m256i f2 = _mm256_set1_epi8(probe.f2);
  while (pos + 32 <= last + 1) {
    __m256i b1 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + pos + i1)), f1);
    __m256i b2 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + pos + i2)), f2);
    unsigned mask = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(b1, v1), _mm256_cmpeq_epi8(b2, v2))));
    while (mask) {
      unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (equal(h + pos + bit)) return pos + bit;
      mask &= mask - 1;
    }
    pos += 32;
  }
  *next = pos;
  return last + 1;
}

// `count_byte` 32 bytes at a time; `*done` is how many bytes it counted.
__attribute__((target("avx2"))) std::size_t count_avx2(const char* p, std::size_t n, char byte, std::size_t* done) {
  std::size_t count = 0, i = 0;
  const __m256i v = _mm256_set1_epi8(byte);
  const __m256i zero = _mm256_setzero_si256();
  while (i + 32 <= n) {
    // Up to 255 rounds fit in the byte counters.
    __m256i acc = _mm256_setzero_si256();
    std::size_t rounds = std::min<std::size_t>((n - i) / 32, 255);
    for (std::size_t r = 0; r < rounds; ++r, i += 32) {
      __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
      acc = _mm256_sub_epi8(acc, _mm256_cmpeq_epi8(x, v));
    }
    __m256i sums = _mm256_sad_epu8(acc, zero);
    count += static_cast<std::size_t>(_mm256_extract_epi64(sums, 0)) +
             static_cast<std::size_t>(_mm256_extract_epi64(sums, 1)) +
             static_cast<std::size_t>(_mm256_extract_epi64(sums, 2)) +
             static_cast<std::size_t>(_mm256_extract_epi64(sums, 3));
  }
  *done = i;
  return count;
}
#endif

// How common a byte is in log text, higher is more common (a rough rank:
// white space, digits, lower-case letters and separators first).
int commonness(unsigned char c) {
  if (c == ' ') return 255;
  if (c >= '0' && c <= '9') return 200;
  static constexpr std::string_view freq = "etaoinsrhldcumfpgwybvkxjqz";
  if (c >= 'a' && c <= 'z') return 190 - static_cast<int>(freq.find(static_cast<char>(c))) * 4;
  if (c >= 'A' && c <= 'Z') return 120 - static_cast<int>(freq.find(static_cast<char>(c - 'A' + 'a'))) * 2;
  switch (c) {
    case '=': case ':': case '.': case '-': case '_': case '/': case ',': return 170;
    case '\t': case '"': case '[': case ']': case '(': case ')': return 110;
    default: return c >= 0x80 ? 90 : 60;
  }
}

}  // namespace

LiteralFinder::LiteralFinder(std::string needle, bool ascii_caseless) : needle_(std::move(needle)) {
  fold_.assign(needle_.size(), '\0');
  if (ascii_caseless) {
    for (std::size_t i = 0; i < needle_.size(); ++i) {
      char& c = needle_[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (c >= 'a' && c <= 'z') fold_[i] = 0x20;
    }
    caseless_ = fold_.find('\x20') != std::string::npos;
  }
  // The rarest byte, then the rarest other position.
  std::size_t a = 0;
  for (std::size_t i = 1; i < needle_.size(); ++i)
    if (commonness(static_cast<unsigned char>(needle_[i])) < commonness(static_cast<unsigned char>(needle_[a]))) a = i;
  std::size_t b = a == 0 ? 1 : 0;
  for (std::size_t i = 0; i < needle_.size(); ++i) {
    if (i == a || needle_[i] == needle_[a]) continue;
    if (commonness(static_cast<unsigned char>(needle_[i])) < commonness(static_cast<unsigned char>(needle_[b])) ||
        needle_[b] == needle_[a] || b == a)
      b = i;
  }
  if (needle_.size() < 2) b = a;
  i1_ = std::min(a, b);
  i2_ = std::max(a, b);
}

bool LiteralFinder::equal_at(const char* h) const {
  for (std::size_t k = 0; k < needle_.size(); ++k)
    if ((h[k] | fold_[k]) != needle_[k]) return false;
  return true;
}

std::size_t LiteralFinder::find(std::string_view hay, std::size_t from) const {
  const std::size_t n = needle_.size();
  if (n == 0) return from <= hay.size() ? from : npos;
  if (hay.size() < n || from > hay.size() - n) return npos;
  const char* h = hay.data();
  const char* nd = needle_.data();
  const char* fold = fold_.data();
  const auto equal = [&](const char* at) { return caseless_ ? equal_at(at) : std::memcmp(at, nd, n) == 0; };
  std::size_t pos = from;            // candidate start
  const std::size_t last = hay.size() - n;  // the last possible start
#ifdef SABLEMOOR_RG_AVX2
  if (kHaveAvx2) {
    const Probe probe{i1_, i2_, nd[i1_], nd[i2_], fold[i1_], fold[i2_]};
    std::size_t hit = find_avx2(h, pos, last, probe, &pos, equal);
    if (hit <= last) return hit;
  }
#endif
#ifdef __SSE2__
  const __m128i v1 = _mm_set1_epi8(nd[i1_]);
  const __m128i v2 = _mm_set1_epi8(nd[i2_]);
  const __m128i f1 = _mm_set1_epi8(fold[i1_]);
  const __m128i f2 = _mm_set1_epi8(fold[i2_]);
  while (pos + 16 <= last + 1) {
    __m128i b1 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + pos + i1_)), f1);
    __m128i b2 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + pos + i2_)), f2);
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(b1, v1), _mm_cmpeq_epi8(b2, v2))));
    while (mask) {
      unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (equal(h + pos + bit)) return pos + bit;
      mask &= mask - 1;
    }
    pos += 16;
  }
#endif
  for (; pos <= last; ++pos) {
    if ((h[pos + i1_] | fold[i1_]) == nd[i1_] && (h[pos + i2_] | fold[i2_]) == nd[i2_] && equal(h + pos)) return pos;
  }
  return npos;
}

std::size_t count_byte(const char* p, std::size_t n, char byte) {
  std::size_t count = 0;
  std::size_t i = 0;
#ifdef SABLEMOOR_RG_AVX2
  if (kHaveAvx2) count = count_avx2(p, n, byte, &i);
#endif
#ifdef __SSE2__
  const __m128i v = _mm_set1_epi8(byte);
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= n) {
    // Up to 255 rounds fit in the byte counters.
    __m128i acc = _mm_setzero_si128();
    std::size_t rounds = std::min<std::size_t>((n - i) / 16, 255);
    for (std::size_t r = 0; r < rounds; ++r, i += 16) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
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

}  // namespace line_search
