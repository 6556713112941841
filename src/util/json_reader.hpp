// The one JSON reader of the program. It parses text into an ordered JSON
// value, remembers where each value ended (line and column, as the reader's
// messages give them) and which keys an object repeated, and offers the
// typed-field helpers that record readers use for their exact messages
// ("missing field `x`", "duplicate field `x`", "... at line L column C").
#pragma once

#include <cstdint>
#include <limits>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace util::json {

using Json = nlohmann::ordered_json;

struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
};

// "{message} at line {line} column {column}"
std::string at(std::string_view message, Position where);

class Document {
 public:
  Document();
  const Json& root() const { return *root_; }
  Json& root() { return *root_; }
  Json take_root() { return std::move(*root_); }

  // Where reading of `value` stopped: just after its last character. Values
  // not produced by the parser answer the end of the text.
  Position end_of(const Json& value) const;
  // Keys that the object `value` held more than once (later one kept).
  const std::vector<std::string>& duplicate_keys(const Json& value) const;

 private:
  friend class Parser;
  struct Meta {
    Position end;
    std::vector<std::string> duplicates;
  };
  std::unique_ptr<Json> root_;
  std::unordered_map<const Json*, Meta> meta_;
  Position text_end_;
};

// Parses exactly one JSON value surrounded by optional white space.
// Errors come back as "{message} at line {l} column {c}".
std::expected<Document, std::string> parse(std::string_view text);

// Describes a value the way the reader's type messages do:
// "string \"x\"", "integer `5`", "floating point `1.5`", "boolean `true`",
// "null", "map", "sequence".
std::string describe(const Json& value);

// "invalid type: {found}, expected {expected}"
std::string invalid_type(const Json& found, std::string_view expected);

// Typed conversions with the reader's messages (no position suffix).
// `expected` names are those of the messages: "a string", "a boolean",
// "u8", "u16", "u32", "u64", "i32", "i64", "f64", "a sequence", "a map".
std::expected<std::string, std::string> as_string(const Json& v);
std::expected<bool, std::string> as_bool(const Json& v);
std::expected<double, std::string> as_f64(const Json& v);
std::expected<std::uint64_t, std::string> as_unsigned(const Json& v, std::uint64_t max,
                                                      std::string_view type_name);
std::expected<std::int64_t, std::string> as_signed(const Json& v, std::int64_t min,
                                                   std::int64_t max, std::string_view type_name);

// Value decoders used by the command argument reader and record readers.
// Specialise `Decode<T>` for a record type to make it readable; a type with
// a reader function of its own derives from `DecodeWith`:
//   template <> struct Decode<Thing> : DecodeWith<read_thing> {};
template <class T>
struct Decode;

// A decoder that calls `Read(value)` (or `Read(value, nullptr)` for readers
// that take the document as well).
template <auto Read>
struct DecodeWith {
  static auto from(const Json& v) {
    if constexpr (std::is_invocable_v<decltype(Read), const Json&>) return Read(v);
    else return Read(v, nullptr);
  }
};

template <>
struct Decode<std::string> {
  static std::expected<std::string, std::string> from(const Json& v) { return as_string(v); }
};
template <>
struct Decode<bool> {
  static std::expected<bool, std::string> from(const Json& v) { return as_bool(v); }
};
template <>
struct Decode<double> {
  static std::expected<double, std::string> from(const Json& v) { return as_f64(v); }
};
template <>
struct Decode<Json> {
  static std::expected<Json, std::string> from(const Json& v) { return v; }
};

#define SABLEMOOR_DECODE_UNSIGNED(T, NAME)                                          \
  template <>                                                                       \
  struct Decode<T> {                                                                \
    static std::expected<T, std::string> from(const Json& v) {                      \
      auto r = as_unsigned(v, std::numeric_limits<T>::max(), NAME);                 \
      if (!r) return std::unexpected(r.error());                                    \
      return static_cast<T>(*r);                                                    \
    }                                                                               \
  };
#define SABLEMOOR_DECODE_SIGNED(T, NAME)                                            \
  template <>                                                                       \
  struct Decode<T> {                                                                \
    static std::expected<T, std::string> from(const Json& v) {                      \
      auto r = as_signed(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), \
                         NAME);                                                     \
      if (!r) return std::unexpected(r.error());                                    \
      return static_cast<T>(*r);                                                    \
    }                                                                               \
  };
SABLEMOOR_DECODE_UNSIGNED(std::uint8_t, "u8")
SABLEMOOR_DECODE_UNSIGNED(std::uint16_t, "u16")
SABLEMOOR_DECODE_UNSIGNED(std::uint32_t, "u32")
SABLEMOOR_DECODE_UNSIGNED(std::uint64_t, "u64")
SABLEMOOR_DECODE_SIGNED(std::int32_t, "i32")
SABLEMOOR_DECODE_SIGNED(std::int64_t, "i64")
#undef SABLEMOOR_DECODE_UNSIGNED
#undef SABLEMOOR_DECODE_SIGNED

template <class T>
struct Decode<std::vector<T>> {
  static std::expected<std::vector<T>, std::string> from(const Json& v) {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& item : v) {
      auto r = Decode<T>::from(item);
      if (!r) return std::unexpected(r.error());
      out.push_back(std::move(*r));
    }
    return out;
  }
};

template <class T>
struct Decode<std::optional<T>> {
  static std::expected<std::optional<T>, std::string> from(const Json& v) {
    if (v.is_null()) return std::optional<T>{};
    auto r = Decode<T>::from(v);
    if (!r) return std::unexpected(r.error());
    return std::optional<T>{std::move(*r)};
  }
};

// Reads the fields of one JSON object for a record reader: each error is the
// reader's message with the position where the object ended.
class ObjectReader {
 public:
  // `doc` may be null for values that did not come from text (no position).
  ObjectReader(const Json& object, const Document* doc, std::string_view struct_name);

  // Non-empty when the value was not an object or repeated a key that the
  // record knows ("invalid type: ..., expected struct X" / "duplicate field `k`").
  // `known_keys` lists the record's keys.
  std::optional<std::string> check(std::initializer_list<std::string_view> known_keys) const;

  bool has(std::string_view key) const;  // present and not null
  const Json* get(std::string_view key) const;

  template <class T>
  std::expected<T, std::string> required(std::string_view key) const {
    const Json* v = get_raw(key);
    if (!v) return std::unexpected(where(fmt_missing(key)));
    auto r = Decode<T>::from(*v);
    if (!r) return std::unexpected(where_value(r.error(), *v));
    return r;
  }

  template <class T>
  std::expected<T, std::string> optional(std::string_view key, T fallback) const {
    const Json* v = get_raw(key);
    if (!v) return fallback;
    auto r = Decode<T>::from(*v);
    if (!r) return std::unexpected(where_value(r.error(), *v));
    return r;
  }

  // Absent or null gives no value.
  template <class T>
  std::expected<std::optional<T>, std::string> maybe(std::string_view key) const {
    const Json* v = get_raw(key);
    if (!v || v->is_null()) return std::optional<T>{};
    auto r = Decode<T>::from(*v);
    if (!r) return std::unexpected(where_value(r.error(), *v));
    return std::optional<T>{std::move(*r)};
  }

  // The message placed where the object ended, or where `value` ended.
  // Both are for messages that carry no position yet: those of the checks
  // and of the decoders, which read without the document. A record reader
  // handed the document places its own messages, and its caller passes
  // them on as they are.
  std::string where(std::string_view message) const;
  std::string where_value(std::string_view message, const Json& value) const;
  const Json& object() const { return object_; }
  const Document* document() const { return doc_; }

 private:
  const Json* get_raw(std::string_view key) const;
  static std::string fmt_missing(std::string_view key);
  const Json& object_;
  const Document* doc_;
  std::string struct_name_;
};

}  // namespace util::json
