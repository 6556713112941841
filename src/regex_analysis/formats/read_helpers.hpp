// Helpers of the record readers: nested records, maps and lists read with the
// document at hand, so that messages keep the position of the inner fault.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "util/json_reader.hpp"

namespace regex_analysis::formats::detail {

using util::json::Document;
using util::json::Json;
using util::json::ObjectReader;

inline std::string positioned(const Document* doc, const Json& v, const std::string& message) {
  if (!doc || message.find(" at line ") != std::string::npos) return message;
  return util::json::at(message, doc->end_of(v));
}

// A record field read by `fn(value, doc)`; absent or null gives no value.
template <class T, class F>
std::expected<std::optional<T>, std::string> nested_maybe(const ObjectReader& r,
                                                          std::string_view key, F&& fn) {
  const Json* v = r.get(key);
  if (!v || v->is_null()) return std::optional<T>{};
  auto out = fn(*v, r.document());
  if (!out) return std::unexpected(positioned(r.document(), *v, out.error()));
  return std::optional<T>{std::move(*out)};
}

template <class T, class F>
std::expected<T, std::string> nested_required(const ObjectReader& r, std::string_view key, F&& fn) {
  const Json* v = r.get(key);
  if (!v) return std::unexpected(r.where(fmt::format("missing field `{}`", key)));
  auto out = fn(*v, r.document());
  if (!out) return std::unexpected(positioned(r.document(), *v, out.error()));
  return out;
}

// A JSON array read element by element with `fn(value, doc)`.
template <class T, class F>
std::expected<std::vector<T>, std::string> list_of(const Json& v, const Document* doc, F&& fn) {
  if (!v.is_array()) return std::unexpected(positioned(doc, v, util::json::invalid_type(v, "a sequence")));
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    auto r = fn(item, doc);
    if (!r) return std::unexpected(positioned(doc, item, r.error()));
    out.push_back(std::move(*r));
  }
  return out;
}

// A JSON object read as a map, values by `fn(value, doc)`.
template <class T, class F>
std::expected<std::map<std::string, T>, std::string> map_of(const Json& v, const Document* doc, F&& fn) {
  if (!v.is_object()) return std::unexpected(positioned(doc, v, util::json::invalid_type(v, "a map")));
  std::map<std::string, T> out;
  for (auto it = v.begin(); it != v.end(); ++it) {
    auto r = fn(it.value(), doc);
    if (!r) return std::unexpected(positioned(doc, it.value(), r.error()));
    out[it.key()] = std::move(*r);
  }
  return out;
}

// Decoders in the `fn(value, doc)` shape for plain values.
template <class T>
std::expected<T, std::string> plain(const Json& v, const Document*) {
  return util::json::Decode<T>::from(v);
}

// A map or list field that may be missing (missing: empty; null is a
// wrong type like any other).
template <class M, class F>
std::expected<M, std::string> field_or_empty(const ObjectReader& r, std::string_view key, F&& fn) {
  const Json* v = r.get(key);
  if (!v) return M{};
  auto out = fn(*v, r.document());
  if (!out) return std::unexpected(positioned(r.document(), *v, out.error()));
  return out;
}

}  // namespace regex_analysis::formats::detail

#define SABLEMOOR_READ(decl, expr) SABLEMOOR_READ_IMPL(SABLEMOOR_READ_CAT(rd_, __LINE__), decl, expr)
#define SABLEMOOR_READ_CAT_(a, b) a##b
#define SABLEMOOR_READ_CAT(a, b) SABLEMOOR_READ_CAT_(a, b)
#define SABLEMOOR_READ_IMPL(tmp, decl, expr)                  \
  auto tmp = (expr);                                          \
  if (!tmp) return std::unexpected(std::move(tmp.error()));   \
  decl = std::move(*tmp)
