#include "util/json_string.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace util::json {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the plain run at the start of [p, end): bytes that stand
// for themselves (printable ASCII but the quote and the backslash).
std::size_t plain_run(const unsigned char* p, const unsigned char* end) {
  const unsigned char* at = p;
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(0x20);  // signed: also every byte from 0x80
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (end - at >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i special =
        _mm_or_si128(_mm_cmplt_epi8(v, below), _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    if (const int mask = _mm_movemask_epi8(special)) return static_cast<std::size_t>(at - p) + __builtin_ctz(mask);
    at += 16;
  }
#endif
  while (at < end && *at >= 0x20 && *at < 0x80 && *at != '"' && *at != '\\') ++at;
  return static_cast<std::size_t>(at - p);
}

// The length of the well-formed UTF-8 character at the start of [p, end),
// or, as a negative number, how many bytes its replacement stands for
// (the lead byte and the continuation bytes that fitted before the byte
// that broke the sequence, or the end).
int utf8_sequence(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = *p;
  int len;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int k = 1; k < len; ++k) {
    if (p + k >= end) return -k;
    const unsigned char b = p[k];
    const bool fits = k == 1 ? b >= lo && b <= hi : is_continuation(b);
    if (!fits) return -k;
  }
  return len;
}

// The escape of a byte below 0x80 that is not plain.
void append_ascii_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      out.append(u, 6);
    }
  }
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    const std::size_t run = plain_run(p, end);
    out.append(reinterpret_cast<const char*>(p), run);
    p += run;
    if (p == end) break;
    if (*p < 0x80) {
      append_ascii_escape(out, *p++);
      continue;
    }
    const int n = utf8_sequence(p, end);
    if (n > 0) {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
      p += n;
    } else {
      out.append(kReplacement, 3);
      p += -n;
    }
  }
}

std::size_t escape_border(std::string_view text, std::size_t at) {
  while (at < text.size() && is_continuation(static_cast<unsigned char>(text[at]))) ++at;
  return at < text.size() ? at : text.size();
}

}  // namespace util::json
