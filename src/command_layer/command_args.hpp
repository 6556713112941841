// Reading a command's arguments from its JSON object, with the exact texts
// of the command bridge: "invalid args `{key}` for command `{name}`: {msg}".
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "util/json_depth.hpp"
#include "util/json_reader.hpp"

namespace command_layer {

using Json = util::json::Json;

class Args {
 public:
  // A payload that is not an object behaves like an empty object.
  // `repeated` (may be null): the keys that the payload's text gave twice.
  Args(std::string_view command, const Json& payload, const util::json::RepeatedKeys* repeated = nullptr)
      : command_(command), payload_(payload), repeated_(repeated) {}

  // The first key given twice inside the argument `key` (or the argument
  // itself given twice), for arguments read as records.
  std::optional<std::string> repeated_key(std::string_view key) const {
    if (repeated_)
      for (const auto& r : *repeated_)
        if (r.argument == key) return r.key;
    return std::nullopt;
  }

  // A required argument: absent gives "command {} missing required key {}";
  // null or a wrong type gives the reader's message.
  template <class T>
  std::expected<T, std::string> required(std::string_view key) const {
    const Json* v = find(key);
    if (!v) return std::unexpected(fail(key, fmt::format("command {} missing required key {}", command_, key)));
    auto r = util::json::Decode<T>::from(*v);
    if (!r) return std::unexpected(fail(key, r.error()));
    return r;
  }

  // An optional argument: absent or null is not given.
  template <class T>
  std::expected<std::optional<T>, std::string> optional(std::string_view key) const {
    const Json* v = find(key);
    if (!v || v->is_null()) return std::optional<T>{};
    auto r = util::json::Decode<T>::from(*v);
    if (!r) return std::unexpected(fail(key, r.error()));
    return std::optional<T>{std::move(*r)};
  }

  // An optional argument with its default.
  template <class T>
  std::expected<T, std::string> optional_or(std::string_view key, T fallback) const {
    auto r = optional<T>(key);
    if (!r) return std::unexpected(r.error());
    return r->has_value() ? std::move(**r) : std::move(fallback);
  }

  std::string fail(std::string_view key, std::string_view message) const {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, message);
  }

  std::string_view command() const { return command_; }
  const Json& payload() const { return payload_; }

 private:
  const Json* find(std::string_view key) const {
    if (!payload_.is_object()) return nullptr;
    auto it = payload_.find(key);
    return it == payload_.end() ? nullptr : &*it;
  }
  std::string command_;
  const Json& payload_;
  const util::json::RepeatedKeys* repeated_ = nullptr;
};

}  // namespace command_layer

// Early return of an argument or body error from a handler:
//   SABLEMOOR_TRY(auto id, args.required<std::string>("sessionId"));
#define SABLEMOOR_CONCAT_(a, b) a##b
#define SABLEMOOR_CONCAT(a, b) SABLEMOOR_CONCAT_(a, b)
#define SABLEMOOR_TRY(decl, expr) SABLEMOOR_TRY_IMPL(SABLEMOOR_CONCAT(try_, __LINE__), decl, expr)
#define SABLEMOOR_TRY_IMPL(tmp, decl, expr)             \
  auto tmp = (expr);                                    \
  if (!tmp) return std::unexpected(std::move(tmp.error())); \
  decl = std::move(*tmp)
