/*
 * Parses JSON text into a tree of values plus a side table, keyed by node address, of where each
 * value ended and which keys it repeated. The recursive parser moves one cursor through the text
 * with the shared scanners and stops at the first error, which travels up as an optional string
 * where nullopt means success. The typed readers then turn nodes into C++ values or error
 * messages. ObjectReader looks up fields and, given the document, adds positions from that table.
 */
#include "util/json_reader.hpp"

#include <charconv>
#include <deque>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "util/json_depth.hpp"
#include "util/json_scan.hpp"

namespace util::json {

std::string at(std::string_view message, Position where) {
  return fmt::format("{} at line {} column {}", message, where.line, where.column);
}

// The root lives on the heap because its address is a key of meta_: moving the document out of
// parse leaves the node where it was.
Document::Document() : root_(std::make_unique<Json>()) {}

// Looks the node up by address, not by content, so pass a reference into this document's tree; a
// copy gets the end of the text.
Position Document::end_of(const Json& value) const {
  auto it = meta_.find(&value);
  return it == meta_.end() ? text_end_ : it->second.end;
}

// The empty result is static because a reference to it is returned. A key given three times is
// listed twice.
const std::vector<std::string>& Document::duplicate_keys(const Json& value) const {
  static const std::vector<std::string> none;
  auto it = meta_.find(&value);
  return it == meta_.end() ? none : it->second.duplicates;
}

// A recursive-descent parser over the shared scanners. Positions are those
// of the reader's messages: the column is the number of characters read on
// the current line, so an error at the very start is "line 1 column 0".
class Parser {
 public:
  Parser(std::string_view text, Document& doc) : s_(text), doc_(doc) {}

  std::optional<std::string> run() {
    skip_ws();
    if (i_ >= s_.size()) return error_here("EOF while parsing a value");
    if (auto e = value(doc_.root(), 0)) return e;
    skip_ws();
    if (i_ < s_.size()) {
      ++i_;
      return error_here("trailing characters");
    }
    doc_.text_end_ = pos();
    return std::nullopt;
  }

 private:
  static constexpr int kMaxDepth = static_cast<int>(util::json::kMaxDepth);

  Position pos() const { return lines_.at(s_, i_); }
  std::optional<std::string> error_here(std::string_view msg) const { return at(msg, pos()); }
  std::optional<std::string> check(scan::Fault f) const {
    if (f) return error_here(*f);
    return std::nullopt;
  }
  void skip_ws() { scan::skip_ws(s_, i_); }
  // Call it once the cursor has passed the value's last character; it sets the end and leaves any
  // duplicates as they are.
  void mark(const Json& v) { doc_.meta_[&v].end = pos(); }

  // Dispatches on the character at i_, which must exist. object() and array() come back here with
  // depth + 1, so the depth check also bounds the recursion: a scalar within 128 brackets passes,
  // one within 129 is refused.
  std::optional<std::string> value(Json& out, int depth) {
    if (depth > kMaxDepth) return error_here("recursion limit exceeded");
    char c = s_[i_];
    switch (c) {
      case '{': return object(out, depth);
      case '[': return array(out, depth);
      case '"': {
        std::string str;
        if (auto e = check(scan::string(s_, i_, str))) return e;
        out = std::move(str);
        mark(out);
        return std::nullopt;
      }
      case 't': return literal("true", out, Json(true));
      case 'f': return literal("false", out, Json(false));
      case 'n': return literal("null", out, Json(nullptr));
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number(out);
        ++i_;
        return error_here("expected value");
    }
  }

  std::optional<std::string> literal(std::string_view word, Json& out, Json v) {
    if (auto e = check(scan::literal(s_, i_, word))) return e;
    out = std::move(v);
    mark(out);
    return std::nullopt;
  }

  std::optional<std::string> number(Json& out) {
    std::size_t start = i_;
    bool is_int = true;
    if (auto e = check(scan::number(s_, i_, is_int))) return e;
    std::string_view text = s_.substr(start, i_ - start);
    bool neg = text.front() == '-';
    // An integer is kept as one only when all its text converts; one too large for 64 bits, such
    // as 18446744073709551616, falls through and becomes a double.
    if (is_int) {
      if (neg) {
        std::int64_t v = 0;
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec == std::errc() && p == text.data() + text.size()) {
          out = v;
          mark(out);
          return std::nullopt;
        }
      } else {
        // Integers without a minus sign are stored as unsigned, so as_unsigned and as_signed meet
        // them in their unsigned branch.
        std::uint64_t v = 0;
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec == std::errc() && p == text.data() + text.size()) {
          out = v;
          mark(out);
          return std::nullopt;
        }
      }
    }
    double d = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (ec == std::errc::result_out_of_range) {
      // from_chars leaves the value untouched when it is out of range; strtod
      // tells an overflow (an error) from an underflow (a zero).
      std::string copy(text);
      d = std::strtod(copy.c_str(), nullptr);
      // Out of range leaves two cases: 1e400 turns into infinity here and is refused, while 1e-400
      // comes out below 1 and is stored as a zero with its sign kept.
      if (!std::isfinite(d) || std::fabs(d) >= 1.0) return error_here("number out of range");
      d = neg ? -0.0 : 0.0;
    } else if (!std::isfinite(d)) {
      return error_here("number out of range");
    } else if (ec != std::errc()) {
      return error_here("invalid number");
    }
    out = d;
    mark(out);
    return std::nullopt;
  }

  // Children are parsed into a deque (stable addresses while it grows) and
  // then moved into the finished container, which is sized first so that it
  // never reallocates. Moving a JSON value moves only its top node (the
  // storage of containers stays where it is), so only that node's recorded
  // metadata has to follow it.
  std::optional<std::string> object(Json& out, int depth) {
    std::deque<std::pair<std::string, Json>> items;
    std::vector<std::string> dups;
    bool closed = false;
    if (auto e = check(scan::object_open(s_, i_, closed))) return e;
    while (!closed) {
      std::string key;
      if (auto e = check(scan::object_key(s_, i_, key))) return e;
      items.emplace_back(std::move(key), Json());
      if (auto e = value(items.back().second, depth + 1)) return e;
      if (auto e = check(scan::object_next(s_, i_, closed))) return e;
    }
    out = Json::object();
    // With repeated keys this reserves more than is used; too little would let growth move nodes
    // whose addresses rekey has already recorded.
    out.get_ref<Json::object_t&>().reserve(items.size());
    for (auto& [key, item] : items) {
      // Must be asked before out[key] creates the entry. For {"a":1,"a":2} the second pass finds
      // `a`, notes it, and then overwrites 1 with 2, so the later value wins.
      if (out.contains(key)) dups.push_back(key);
      rekey(item, out[key]);
    }
    mark(out);
    if (!dups.empty()) doc_.meta_[&out].duplicates = std::move(dups);
    return std::nullopt;
  }

  std::optional<std::string> array(Json& out, int depth) {
    std::deque<Json> items;
    bool closed = false;
    if (auto e = check(scan::list_open(s_, i_, closed))) return e;
    while (!closed) {
      if (auto e = check(scan::list_item(s_, i_))) return e;
      items.emplace_back();
      if (auto e = value(items.back(), depth + 1)) return e;
      if (auto e = check(scan::list_next(s_, i_, closed))) return e;
    }
    out = Json::array();
    auto& arr = out.get_ref<Json::array_t&>();
    arr.resize(items.size());
    for (std::size_t k = 0; k < items.size(); ++k) rekey(items[k], arr[k]);
    mark(out);
    return std::nullopt;
  }

  // Moves a node together with its entry in meta_. The old key is erased because `from` is soon
  // destroyed, and a later node at that address would inherit its duplicates. An entry `to`
  // already had, as under a repeated key, is replaced whole.
  void rekey(Json& from, Json& to) {
    auto it = doc_.meta_.find(&from);
    Document::Meta meta;
    if (it != doc_.meta_.end()) {
      meta = std::move(it->second);
      doc_.meta_.erase(it);
    }
    to = std::move(from);
    doc_.meta_[&to] = std::move(meta);
  }

  std::string_view s_;
  Document& doc_;
  std::size_t i_ = 0;
  mutable scan::LineCounter lines_;
};

std::expected<Document, std::string> parse(std::string_view text) {
  Document doc;
  Parser p(text, doc);
  if (auto e = p.run()) return std::unexpected(*e);
  return doc;
}

std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Json::value_t::number_float: {
      double d = v.get<double>();
      std::string t = fmt::format("{}", d);
      // Keeps a whole-valued float apart from an integer in the message: 3 becomes 3.0, while 1.5
      // and 1e+20 already show it.
      if (t.find_first_of(".eE") == std::string::npos && std::isfinite(d)) t += ".0";
      return fmt::format("floating point `{}`", t);
    }
    // Invalid UTF-8 in the string is shown as U+FFFD rather than thrown on.
    case Json::value_t::string: return fmt::format("string {}", v.dump(-1, ' ', false, Json::error_handler_t::replace));
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(found), expected);
}

std::expected<std::string, std::string> as_string(const Json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.get<std::string>();
}

std::expected<bool, std::string> as_bool(const Json& v) {
  if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

std::expected<double, std::string> as_f64(const Json& v) {
  if (!v.is_number()) return std::unexpected(invalid_type(v, "f64"));
  return v.get<double>();
}

// `max` is inclusive. With max 255, both 256 and -1 are an invalid value, while 1.0 is an invalid
// type, since floats are not converted even when whole.
std::expected<std::uint64_t, std::string> as_unsigned(const Json& v, std::uint64_t max,
                                                      std::string_view type_name) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > max)
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", u, type_name));
    return u;
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if (i < 0)
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", i, type_name));
    if (static_cast<std::uint64_t>(i) > max)
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", i, type_name));
    return static_cast<std::uint64_t>(i);
  }
  return std::unexpected(invalid_type(v, type_name));
}

std::expected<std::int64_t, std::string> as_signed(const Json& v, std::int64_t min,
                                                   std::int64_t max, std::string_view type_name) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    // Only the upper bound is compared here, so `min` must be 0 or less, and `max` 0 or more for
    // the cast to keep its value. For -128 to 127, 200 stops here and -200 in the next branch.
    if (u > static_cast<std::uint64_t>(max))
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", u, type_name));
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if (i < min || i > max)
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", i, type_name));
    return i;
  }
  return std::unexpected(invalid_type(v, type_name));
}

ObjectReader::ObjectReader(const Json& object, const Document* doc, std::string_view struct_name)
    : object_(object), doc_(doc), struct_name_(struct_name) {}

// Run it before reading fields, because the lookups treat a value that is no object as one without
// fields. A repeated key is refused only when it is among known_keys and a document was given.
std::optional<std::string> ObjectReader::check(
    std::initializer_list<std::string_view> known_keys) const {
  if (!object_.is_object())
    return where_value(invalid_type(object_, fmt::format("struct {}", struct_name_)), object_);
  if (doc_) {
    for (const auto& d : doc_->duplicate_keys(object_)) {
      for (auto k : known_keys) {
        if (k == d) return where(fmt::format("duplicate field `{}`", d));
      }
    }
  }
  return std::nullopt;
}

// A field set to null counts as absent here, whereas get() returns a pointer to the null, so
// callers can tell the two apart.
bool ObjectReader::has(std::string_view key) const {
  const Json* v = get_raw(key);
  return v && !v->is_null();
}

const Json* ObjectReader::get(std::string_view key) const { return get_raw(key); }

const Json* ObjectReader::get_raw(std::string_view key) const {
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

std::string ObjectReader::fmt_missing(std::string_view key) {
  return fmt::format("missing field `{}`", key);
}

// Gives the end of the whole object, since a missing field has no position of its own; where_value
// gives the end of one value.
std::string ObjectReader::where(std::string_view message) const {
  if (!doc_) return std::string(message);
  return at(message, doc_->end_of(object_));
}

std::string ObjectReader::where_value(std::string_view message, const Json& value) const {
  if (!doc_) return std::string(message);
  return at(message, doc_->end_of(value));
}

}  // namespace util::json
