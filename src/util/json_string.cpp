#include "util/json_string.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/text.hpp"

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

// Walks the text as the escaped form is made: runs of plain bytes, ASCII
// bytes to escape, well-formed characters and invalid subparts (replaced).
template <class Out>
void walk(std::string_view text, Out&& out) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = begin + text.size();
  const auto* p = begin;
  while (p < end) {
    const std::size_t run = plain_run(p, end);
    out.bytes(p, run);
    p += run;
    if (p == end) break;
    if (*p < 0x80) {
      out.ascii_escape(*p++);
      continue;
    }
    const Utf8Step step = utf8_step(text, static_cast<std::size_t>(p - begin));
    if (step.valid)
      out.bytes(p, step.length);
    else
      out.replacement();
    p += step.length;
  }
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  struct {
    std::string& out;
    void bytes(const unsigned char* p, std::size_t n) { out.append(reinterpret_cast<const char*>(p), n); }
    void ascii_escape(unsigned char c) { append_ascii_escape(out, c); }
    void replacement() { out.append(kReplacement, 3); }
  } to{out};
  walk(text, to);
}

std::size_t escaped_size(std::string_view text) {
  struct {
    std::size_t n = 0;
    void bytes(const unsigned char*, std::size_t k) { n += k; }
    void ascii_escape(unsigned char c) {
      const bool short_form = c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t';
      n += short_form ? 2 : 6;
    }
    void replacement() { n += 3; }
  } count;
  walk(text, count);
  return count.n;
}

std::size_t escape_border(std::string_view text, std::size_t at) {
  while (at < text.size() && is_continuation(static_cast<unsigned char>(text[at]))) ++at;
  return at < text.size() ? at : text.size();
}

}  // namespace util::json
