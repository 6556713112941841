/*
 * Turns result rows into compact JSON text and back. One set of writer templates serves two sinks,
 * one appending to a string and one comparing with text that exists already, so the written form
 * and the check against it stay the same by construction. Writing checks a row's texts for UTF-8
 * before the first byte goes out. Reading walks the record with a single cursor and builds a
 * parsed document only to word some error messages. The first failure ends the read and travels up
 * as a message.
 */
#include "regex_analysis/model/result_line.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "util/json_reader.hpp"
#include "util/json_scan.hpp"
#include "util/text.hpp"

namespace regex_analysis::model {

// ---------------------------------------------------------------- writing

namespace {

// Where the writer's text goes: appended to a string, or compared with the
// text it should be, byte for byte as it would be written.
struct AppendTo {
  std::string& out;
  void put(char c) { out.push_back(c); }
  void put(std::string_view s) { out.append(s); }
};

// `at` keeps advancing after a mismatch and may pass the end of `text`, while `same` never becomes
// true again.
struct CompareWith {
  std::string_view text;
  std::size_t at = 0;
  bool same = true;
  void put(char c) {
    same = same && at < text.size() && text[at] == c;
    ++at;
  }
  void put(std::string_view s) {
    // The room left is tested before the bytes: with a 5-byte text and `at` 3, a 4-byte piece
    // finds 2 bytes left and fails. From then on `same` is false and the short circuit skips
    // `compare`, which would throw for a position beyond the text.
    same = same && text.size() - std::min(at, text.size()) >= s.size() && text.compare(at, s.size(), s) == 0;
    at += s.size();
  }
};

// Writes stretches of plain bytes in one piece and stops only at bytes that need an escape. `run`
// is the start of the text not yet written. For "ab", a line feed and "cd", the loop stops at 2,
// writes "ab" and the escape, and sets `run` to 3; the put after the loop writes "cd".
template <class Out>
void put_json_string(Out& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.put('"');
  std::size_t run = 0;
  for (std::size_t i = 0; (i = util::json::scan::plain_run_end(text, i)) < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    out.put(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out.put("\\\""); break;
      case '\\': out.put("\\\\"); break;
      case '\n': out.put("\\n"); break;
      case '\r': out.put("\\r"); break;
      case '\t': out.put("\\t"); break;
      case '\b': out.put("\\b"); break;
      case '\f': out.put("\\f"); break;
      default: {
        // The two halves of the byte pick the last two digits: 0x1B gives kHex[1] and kHex[11], so
        // the escape ends in 001b. The digits must stay lowercase, because is_written_form
        // compares bytes. The array has no terminating zero, hence the explicit length 6.
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.put(std::string_view(esc, 6));
      }
    }
  }
  out.put(text.substr(run));
  out.put('"');
}

template <class Out>
void put_u64(Out& out, std::uint64_t v) {
  // The largest 64-bit value has 20 digits, so the conversion cannot run out of room and its error
  // code can be ignored. No terminating zero is written; the length comes from `end`.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.put(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

// The key goes out without escaping, so it must be a plain name with no quote, backslash or
// control character.
template <class Out>
void put_key(Out& out, std::string_view key) {
  out.put('"');
  out.put(key);
  out.put("\":");
}

template <class Out>
void put_bool(Out& out, bool b) {
  out.put(b ? std::string_view("true") : std::string_view("false"));
}

// An absent colour is left out instead of being written as null, and a style with neither colour
// becomes {}. The comma depends on fgColor because bgColor may be the first member.
template <class Out>
void put_style(Out& out, const CaptureCellStyle& s) {
  out.put('{');
  if (s.fgColor) {
    put_key(out, "fgColor");
    put_json_string(out, *s.fgColor);
  }
  if (s.bgColor) {
    if (s.fgColor) out.put(',');
    put_key(out, "bgColor");
    put_json_string(out, *s.bgColor);
  }
  out.put('}');
}

// The record's compact text, its texts being valid UTF-8.
template <class Out>
void put_row(Out& out, const ResultLine& row) {
  // Field order and punctuation are part of the written form. Moving a field would make
  // is_written_form refuse text written before the change, although the reader takes the keys in
  // any order.
  out.put("{\"lineNumber\":");
  put_u64(out, row.lineNumber);
  out.put(",\"originalText\":");
  put_json_string(out, row.originalText);
  out.put(",\"displayText\":");
  put_json_string(out, row.displayText);
  out.put(",\"decorations\":[");
  bool first = true;
  for (const auto& d : row.decorations) {
    if (!first) out.put(',');
    first = false;
    out.put("{\"start\":");
    put_u64(out, d.start);
    out.put(",\"end\":");
    put_u64(out, d.end);
    if (d.fgColor) {
      out.put(",\"fgColor\":");
      put_json_string(out, *d.fgColor);
    }
    if (d.bgColor) {
      out.put(",\"bgColor\":");
      put_json_string(out, *d.bgColor);
    }
    out.put(",\"bold\":");
    put_bool(out, d.bold);
    out.put(",\"italic\":");
    put_bool(out, d.italic);
    out.put(",\"underline\":");
    put_bool(out, d.underline);
    out.put('}');
  }
  out.put("],\"captures\":[");
  first = true;
  for (const auto& c : row.captures) {
    if (!first) out.put(',');
    first = false;
    put_json_string(out, c);
  }
  out.put("],\"captureStyles\":{");
  first = true;
  for (const auto& [key, style] : row.captureStyles) {
    if (!first) out.put(',');
    first = false;
    put_json_string(out, key);
    out.put(':');
    put_style(out, style);
  }
  out.put('}');
  // Unlike the other lists and maps, an empty scopedCaptures is left out together with its key;
  // the reader does not require it.
  if (!row.scopedCaptures.empty()) {
    out.put(",\"scopedCaptures\":{");
    first = true;
    for (const auto& [key, value] : row.scopedCaptures) {
      if (!first) out.put(',');
      first = false;
      put_json_string(out, key);
      out.put(':');
      put_json_string(out, value);
    }
    out.put('}');
  }
  out.put('}');
}

// Map keys are checked as well as values, since put_row copies both into the output. A text field
// added to the row needs a check here too.
bool row_is_valid_utf8(const ResultLine& row) {
  auto ok = [](const std::string& s) { return util::is_valid_utf8(s); };
  if (!ok(row.originalText) || !ok(row.displayText)) return false;
  for (const auto& d : row.decorations)
    if ((d.fgColor && !ok(*d.fgColor)) || (d.bgColor && !ok(*d.bgColor))) return false;
  for (const auto& c : row.captures)
    if (!ok(c)) return false;
  for (const auto& [k, s] : row.captureStyles)
    if (!ok(k) || (s.fgColor && !ok(*s.fgColor)) || (s.bgColor && !ok(*s.bgColor))) return false;
  for (const auto& [k, v] : row.scopedCaptures)
    if (!ok(k) || !ok(v)) return false;
  return true;
}

}  // namespace

// Appends to whatever `out` already holds, quotes included. UTF-8 is not checked on this path, so
// that is up to the caller.
void append_json_string(std::string& out, std::string_view text) {
  AppendTo to{out};
  put_json_string(to, text);
}

std::expected<void, std::string> write_result_line(std::string& out, const ResultLine& row) {
  // Checking before writing leaves `out` unchanged on failure, which matters to a caller that
  // gathers several rows in one string.
  if (!row_is_valid_utf8(row)) return std::unexpected(std::string("invalid UTF-8 in result row"));
  AppendTo to{out};
  put_row(to, row);
  return {};
}

bool is_written_form(std::string_view text, const ResultLine& row) {
  // Each text of the row that the comparison finds in `text` is a run of
  // its bytes between ASCII ones, so valid UTF-8 when `text` is: the
  // writer's own check would pass.
  CompareWith with{text};
  put_row(with, row);
  // Both tests are needed: text with extra bytes after the record leaves `same` true, and only the
  // length comparison catches it.
  return with.same && with.at == text.size();
}

std::expected<std::string, std::string> result_line_to_json(const ResultLine& row) {
  std::string out;
  // Only an estimate to save reallocations; escapes, captures and decorations can take the text
  // past it, and the string then grows.
  out.reserve(128 + row.displayText.size() + row.originalText.size());
  auto r = write_result_line(out, row);
  if (!r) return std::unexpected(r.error());
  return out;
}

// One row with invalid UTF-8 fails the whole list and the partial text is dropped. No rows give
// [].
std::expected<std::string, std::string> result_lines_to_json(const std::vector<ResultLine>& rows) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out.push_back(',');
    auto r = write_result_line(out, rows[i]);
    if (!r) return std::unexpected(r.error());
  }
  out.push_back(']');
  return out;
}

// ---------------------------------------------------------------- reading

namespace {

// A reader straight over the record's text. Syntax messages and the type
// messages are those of the shared JSON reader; a position is the line and
// the column (bytes since the last line feed) where reading stopped.
class RowReader {
 public:
  explicit RowReader(std::string_view s) : s_(s) {}

  std::expected<ResultLine, std::string> run() {
    skip_ws();
    // record() looks at the current byte without a bounds check, so empty or blank text has to be
    // caught here.
    if (eof()) return fail_here("EOF while parsing a value");
    ResultLine row;
    if (auto e = record(row)) return std::unexpected(*e);
    skip_ws();
    if (!eof()) {
      // Steps over the unexpected byte before the message is made, so the reported position lies
      // just behind it.
      ++i_;
      return fail_here("trailing characters");
    }
    return row;
  }

 private:
  using Err = std::optional<std::string>;
  // Bounds the recursion of skip_value, which would otherwise use stack for each nesting level of
  // an unknown member. A value at depth 128 is still taken; one at depth 129 is refused.
  static constexpr int kMaxDepth = 128;

  bool eof() const { return i_ >= s_.size(); }

  std::string msg_here(std::string_view m) const { return util::json::at(m, lines_.at(s_, i_)); }
  std::unexpected<std::string> fail_here(std::string_view m) const {
    return std::unexpected(msg_here(m));
  }
  // An empty Err means success throughout this class. The position is taken from i_ at this
  // moment, so a fault must be converted before the cursor moves again.
  Err check(util::json::scan::Fault f) const {
    if (f) return msg_here(*f);
    return std::nullopt;
  }

  void skip_ws() { util::json::scan::skip_ws(s_, i_); }

  // A wrong kind of value starts at i_: read it whole (it must still be
  // well-formed) and answer "invalid type: <value>, expected <what>".
  Err wrong_type(std::string_view expected) {
    std::size_t start = i_;
    // A syntax fault inside the value takes precedence over the type message. On success i_ is
    // behind the value, and that is the position reported.
    if (auto e = skip_value(0)) return e;
    auto doc = util::json::parse(s_.substr(start, i_ - start));
    std::string found = doc ? util::json::describe(doc->root()) : std::string("value");
    return msg_here(fmt::format("invalid type: {}, expected {}", found, expected));
  }

  // ---- generic syntax

  Err string(std::string& out) { return check(util::json::scan::string(s_, i_, out)); }
  Err literal(std::string_view word) { return check(util::json::scan::literal(s_, i_, word)); }
  Err number_token(bool& is_int) { return check(util::json::scan::number(s_, i_, is_int)); }

  // Validates and skips one value of any kind.
  Err skip_value(int depth) {
    if (depth > kMaxDepth) return msg_here("recursion limit exceeded");
    if (eof()) return msg_here("EOF while parsing a value");
    char c = s_[i_];
    switch (c) {
      case '"': {
        // A skipped string goes through the same scan as a kept one, so it meets the same faults;
        // only its text is thrown away.
        std::string scratch;
        return string(scratch);
      }
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      case '[': return elements([&] { return skip_value(depth + 1); });
      case '{': return members([&](std::string&) { return skip_value(depth + 1); });
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          bool is_int = false;
          return number_token(is_int);
        }
        ++i_;
        return msg_here("expected value");
    }
  }

  // Walks the elements of the list at i_; `element` must consume each one.
  template <class F>
  Err elements(F&& element) {
    // When list_open already reports the list as closed, `element` is not called at all.
    bool closed = false;
    if (auto e = check(util::json::scan::list_open(s_, i_, closed))) return e;
    while (!closed) {
      if (auto e = check(util::json::scan::list_item(s_, i_))) return e;
      if (auto e = element()) return e;
      if (auto e = check(util::json::scan::list_next(s_, i_, closed))) return e;
    }
    return std::nullopt;
  }

  // Walks the members of the object at i_, calling `member(key)` with i_ at
  // each value; `member` must consume the value.
  template <class F>
  Err members(F&& member) {
    bool closed = false;
    if (auto e = check(util::json::scan::object_open(s_, i_, closed))) return e;
    while (!closed) {
      // Each member gets a new string, because read_map moves the key out of it.
      std::string key;
      if (auto e = check(util::json::scan::object_key(s_, i_, key))) return e;
      if (auto e = member(key)) return e;
      if (auto e = check(util::json::scan::object_next(s_, i_, closed))) return e;
    }
    return std::nullopt;
  }

  // A record: known keys seen twice fail with "duplicate field `k`" (the
  // member callbacks check that).
  template <class F>
  Err object(std::string_view struct_name, F&& member) {
    if (s_[i_] != '{') return wrong_type(fmt::format("struct {}", struct_name));
    return members(member);
  }

  // ---- typed values

  Err read_string(std::string& out) {
    if (s_[i_] != '"') return wrong_type("a string");
    return string(out);
  }

  Err read_optional_string(std::optional<std::string>& out) {
    // The first byte decides between null and a string. A null leaves the same empty optional as a
    // member that is absent.
    if (s_[i_] == 'n') {
      if (auto e = literal("null")) return e;
      out.reset();
      return std::nullopt;
    }
    std::string v;
    if (auto e = read_string(v)) return e;
    out = std::move(v);
    return std::nullopt;
  }

  Err read_bool(bool& out) {
    if (s_[i_] == 't') {
      if (auto e = literal("true")) return e;
      out = true;
      return std::nullopt;
    }
    if (s_[i_] == 'f') {
      if (auto e = literal("false")) return e;
      out = false;
      return std::nullopt;
    }
    return wrong_type("a boolean");
  }

  // Takes integers from 0 to 18446744073709551615. A negative integer such as -5 gets a message
  // naming the number, and other number forms go to the shared parser for their message.
  Err read_u64(std::uint64_t& out) {
    char c = s_[i_];
    if (!(c == '-' || (c >= '0' && c <= '9'))) return wrong_type("u64");
    std::size_t start = i_;
    bool is_int = false;
    if (auto e = number_token(is_int)) return e;
    std::string_view tok = s_.substr(start, i_ - start);
    if (is_int && tok[0] != '-') {
      auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), out);
      if (ec == std::errc() && p == tok.data() + tok.size()) return std::nullopt;
    }
    if (is_int && tok[0] == '-') {
      std::int64_t v = 0;
      auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), v);
      if (ec == std::errc() && p == tok.data() + tok.size()) {
        // A zero with a minus sign still fits the unsigned field, so it is taken as 0.
        if (v == 0) {
          out = 0;
          return std::nullopt;
        }
        return msg_here(fmt::format("invalid value: integer `{}`, expected u64", v));
      }
    }
    // Fractions, exponents and integers too large for 64 bits arrive here. For example,
    // 18446744073709551616 is one too many, so from_chars reports a range error and the code falls
    // through.
    auto doc = util::json::parse(tok);
    if (!doc) return doc.error();
    return msg_here(util::json::invalid_type(doc->root(), "u64"));
  }

  template <class F>
  Err read_list(F&& element) {
    if (s_[i_] != '[') return wrong_type("a sequence");
    return elements(element);
  }

  // A map: later members of the same key win.
  template <class F>
  Err read_map(F&& value) {
    if (s_[i_] != '{') return wrong_type("a map");
    return members([&](std::string& key) { return value(std::move(key)); });
  }

  // ---- records

  Err style(CaptureCellStyle& out) {
    // Separate flags are needed because null counts as seen: a second fgColor is a duplicate even
    // when the first left the optional empty.
    bool fg = false, bg = false;
    return object("CaptureCellStyle", [&](const std::string& key) -> Err {
      if (key == "fgColor") {
        if (fg) return msg_here("duplicate field `fgColor`");
        fg = true;
        return read_optional_string(out.fgColor);
      }
      if (key == "bgColor") {
        if (bg) return msg_here("duplicate field `bgColor`");
        bg = true;
        return read_optional_string(out.bgColor);
      }
      return skip_value(1);
    });
  }

  Err decoration(DecorationRange& out) {
    // The enumerators index both kKeys and `seen`, so their order must match the key list. kCount
    // is the array size and also the search result for an unknown key.
    enum { kStart, kEnd, kFg, kBg, kBold, kItalic, kUnderline, kCount };
    static constexpr std::string_view kKeys[kCount] = {"start", "end",  "fgColor",  "bgColor",
                                                       "bold",  "italic", "underline"};
    bool seen[kCount] = {};
    if (auto e = object("DecorationRange", [&](const std::string& key) -> Err {
          int k = 0;
          while (k < kCount && kKeys[k] != key) ++k;
          if (k == kCount) return skip_value(2);
          if (seen[k]) return msg_here(fmt::format("duplicate field `{}`", key));
          seen[k] = true;
          switch (k) {
            case kStart: return read_u64(out.start);
            case kEnd: return read_u64(out.end);
            case kFg: return read_optional_string(out.fgColor);
            case kBg: return read_optional_string(out.bgColor);
            case kBold: return read_bool(out.bold);
            case kItalic: return read_bool(out.italic);
            // Only kUnderline reaches the default; a key added to the enumeration needs a case of
            // its own.
            default: return read_bool(out.underline);
          }
        }))
      return e;
    // Only the two positions are required; the other fields keep the defaults of DecorationRange
    // when absent.
    if (!seen[kStart]) return msg_here("missing field `start`");
    if (!seen[kEnd]) return msg_here("missing field `end`");
    return std::nullopt;
  }

  Err record(ResultLine& row) {
    enum { kLine, kOrig, kDisp, kDecor, kCaps, kStyles, kScoped, kCount };
    static constexpr std::string_view kKeys[kCount] = {
        "lineNumber", "originalText", "displayText",   "decorations",
        "captures",   "captureStyles", "scopedCaptures"};
    bool seen[kCount] = {};
    if (auto e = object("ResultLine", [&](const std::string& key) -> Err {
          int k = 0;
          while (k < kCount && kKeys[k] != key) ++k;
          if (k == kCount) return skip_value(1);
          if (seen[k]) return msg_here(fmt::format("duplicate field `{}`", key));
          seen[k] = true;
          switch (k) {
            case kLine: return read_u64(row.lineNumber);
            case kOrig: return read_string(row.originalText);
            case kDisp: return read_string(row.displayText);
            case kDecor:
              return read_list([&]() -> Err {
                // The entry is appended first and filled in place. If reading it fails, run()
                // returns the error and the half-filled row is dropped.
                row.decorations.emplace_back();
                return decoration(row.decorations.back());
              });
            case kCaps:
              return read_list([&]() -> Err {
                row.captures.emplace_back();
                return read_string(row.captures.back());
              });
            case kStyles:
              return read_map([&](std::string name) -> Err {
                // Starting from an empty style means a repeated name replaces the earlier style
                // instead of merging with it: fgColor in the first and bgColor in the second
                // leaves only bgColor.
                CaptureCellStyle st;
                if (auto e = style(st)) return e;
                row.captureStyles[std::move(name)] = std::move(st);
                return std::nullopt;
              });
            default:
              return read_map([&](std::string name) -> Err {
                std::string v;
                if (auto e = read_string(v)) return e;
                row.scopedCaptures[std::move(name)] = std::move(v);
                return std::nullopt;
              });
          }
        }))
      return e;
    // This range relies on the enumeration listing the four required keys first; captures,
    // captureStyles and scopedCaptures may be absent. The first gap in that order is named, so {}
    // reports lineNumber.
    for (int k = kLine; k <= kDecor; ++k)
      if (!seen[k]) return msg_here(fmt::format("missing field `{}`", kKeys[k]));
    return std::nullopt;
  }

  // A view, not a copy: the text must stay alive while the reader runs.
  std::string_view s_;
  std::size_t i_ = 0;
  mutable util::json::scan::LineCounter lines_;
};

}  // namespace

// Takes exactly one record; a list as written by result_lines_to_json is refused as a wrong type.
std::expected<ResultLine, std::string> read_result_line(std::string_view text) {
  return RowReader(text).run();
}

}  // namespace regex_analysis::model
