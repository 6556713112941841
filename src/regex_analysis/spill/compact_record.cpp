#include "regex_analysis/spill/compact_record.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace regex_analysis::spill {

namespace {

// What a record's bytes hold: no backslash (each string ends at the next
// quote), backslashes (some strings hold escapes), or a control character,
// which the writer never writes raw.
enum class Bytes { plain, escaped, refused };

Bytes scan_bytes(std::string_view s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  bool escaped = false;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: a byte is a control character when the
  // smaller of it and 0x1F is itself.
  const __m128i backslash = _mm_set1_epi8('\\'), last_control = _mm_set1_epi8(0x1F);
  for (; i + 16 <= s.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, last_control), v))) return Bytes::refused;
    escaped = escaped || _mm_movemask_epi8(_mm_cmpeq_epi8(v, backslash));
  }
#endif
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    // A byte below 0x20, or equal to a backslash: the usual word tricks.
    if ((w - kOnes * 0x20) & ~w & kHigh) return Bytes::refused;
    const std::uint64_t b = w ^ (kOnes * '\\');
    escaped = escaped || ((b - kOnes) & ~b & kHigh);
  }
  for (; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) < 0x20) return Bytes::refused;
    escaped = escaped || s[i] == '\\';
  }
  return escaped ? Bytes::escaped : Bytes::plain;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Walks the writer's layout byte by byte: every piece must be there as the
// writer puts it, or the walk fails.
class Walk {
 public:
  // `decoded` (null for a record without backslashes) takes the strings
  // that hold escapes; it has room for the whole record, so that the views
  // into it stay valid.
  Walk(std::string_view s, std::string* decoded) : s_(s), decoded_(decoded) {}
  bool done() const { return i_ == s_.size(); }
  bool at(char c) {
    if (i_ >= s_.size() || s_[i_] != c) return false;
    ++i_;
    return true;
  }
  bool word(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  // A string: up to the next quote where no backslash comes before it,
  // else decoded.
  bool string(std::string_view& out) {
    if (!at('"')) return false;
    const std::size_t to = quote_from(i_);
    if (to == s_.size()) return false;
    if (decoded_ && std::memchr(s_.data() + i_, '\\', to - i_)) return escaped_string(out);
    out = s_.substr(i_, to - i_);
    i_ = to + 1;
    return true;
  }
  // An unsigned number as the writer writes it: "0", or digits without a
  // leading zero up to 2^64 - 1.
  bool number() {
    static constexpr std::string_view kMax = "18446744073709551615";
    std::size_t n = 0;
    while (i_ + n < s_.size() && s_[i_ + n] >= '0' && s_[i_ + n] <= '9') ++n;
    if (n == 0 || n > kMax.size() || (n > 1 && s_[i_] == '0')) return false;
    if (n == kMax.size() && s_.substr(i_, n) > kMax) return false;
    i_ += n;
    return true;
  }
  bool boolean() { return word("true") || word("false"); }
  bool colour(std::string_view key) {
    std::string_view ignored;
    return word(key) && string(ignored);
  }

 private:
  // The escapes the writer writes (and "\/"), as the record reader decodes
  // them; any other fails the walk.
  bool escaped_string(std::string_view& out) {
    std::string& d = *decoded_;
    const std::size_t start = d.size();
    std::size_t j = i_, run = j;
    for (;;) {
      if (j >= s_.size()) return false;
      const char c = s_[j];
      if (c == '"') break;
      if (c != '\\') {
        ++j;
        continue;
      }
      d.append(s_.data() + run, j - run);
      if (j + 1 >= s_.size()) return false;
      std::size_t length = 2;
      switch (s_[j + 1]) {
        case '"': d += '"'; break;
        case '\\': d += '\\'; break;
        case '/': d += '/'; break;
        case 'b': d += '\b'; break;
        case 'f': d += '\f'; break;
        case 'n': d += '\n'; break;
        case 'r': d += '\r'; break;
        case 't': d += '\t'; break;
        case 'u': {
          // \u00XX for a control character only.
          if (j + 5 >= s_.size() || s_[j + 2] != '0' || s_[j + 3] != '0') return false;
          const int high = hex_digit(s_[j + 4]), low = hex_digit(s_[j + 5]);
          if (high < 0 || high > 1 || low < 0) return false;
          d += static_cast<char>(high * 16 + low);
          length = 6;
          break;
        }
        default: return false;
      }
      j += length;
      run = j;
    }
    d.append(s_.data() + run, j - run);
    out = std::string_view(d).substr(start);
    i_ = j + 1;
    return true;
  }

  // The first quote at or after `i`, or the text's size. (The strings are
  // short: a call of memchr for each costs more than the search.)
  std::size_t quote_from(std::size_t i) const {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    for (; i + 16 <= s_.size(); i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_.data() + i));
      if (const int hit = _mm_movemask_epi8(_mm_cmpeq_epi8(v, quote))) return i + static_cast<std::size_t>(__builtin_ctz(hit));
    }
#endif
    while (i < s_.size() && s_[i] != '"') ++i;
    return i;
  }

  std::string_view s_;
  std::string* decoded_;
  std::size_t i_ = 0;
};

// {"start":N,"end":N[,"fgColor":S][,"bgColor":S],"bold":B,"italic":B,"underline":B}
bool decoration(Walk& w) {
  if (!w.word("{\"start\":") || !w.number() || !w.word(",\"end\":") || !w.number()) return false;
  if (w.word(",\"fgColor\":")) {
    std::string_view ignored;
    if (!w.string(ignored)) return false;
  }
  if (w.word(",\"bgColor\":")) {
    std::string_view ignored;
    if (!w.string(ignored)) return false;
  }
  return w.word(",\"bold\":") && w.boolean() && w.word(",\"italic\":") && w.boolean() && w.word(",\"underline\":") &&
         w.boolean() && w.at('}');
}

// S:{[ "fgColor":S ][ , ][ "bgColor":S ]}, the comma only between the two.
bool style(Walk& w) {
  std::string_view ignored;
  if (!w.string(ignored) || !w.word(":{")) return false;
  const bool fg = w.colour("\"fgColor\":");
  if (fg && w.at('}')) return true;
  if (fg && !w.at(',')) return false;
  const bool bg = w.colour("\"bgColor\":");
  return (bg || !fg) && w.at('}');
}

}  // namespace

bool read_compact_record(std::string_view text, CompactRecord& out) {
  out.captures.clear();
  out.decoded.clear();
  const Bytes bytes = scan_bytes(text);
  if (bytes == Bytes::refused) return false;
  if (bytes == Bytes::escaped) out.decoded.reserve(text.size());
  Walk w(text, bytes == Bytes::escaped ? &out.decoded : nullptr);
  if (!w.word("{\"lineNumber\":") || !w.number() || !w.word(",\"originalText\":") || !w.string(out.original_text) ||
      !w.word(",\"displayText\":") || !w.string(out.display_text) || !w.word(",\"decorations\":["))
    return false;
  out.decorated = !w.at(']');
  if (out.decorated) {
    do {
      if (!decoration(w)) return false;
    } while (w.at(','));
    if (!w.at(']')) return false;
  }
  if (!w.word(",\"captures\":[")) return false;
  if (!w.at(']')) {
    do {
      if (!w.string(out.captures.emplace_back())) return false;
    } while (w.at(','));
    if (!w.at(']')) return false;
  }
  if (!w.word(",\"captureStyles\":{")) return false;
  out.styled = !w.at('}');
  if (out.styled) {
    do {
      if (!style(w)) return false;
    } while (w.at(','));
    if (!w.at('}')) return false;
  }
  return w.at('}') && w.done();
}

}  // namespace regex_analysis::spill
