// Small writers of records as JSON: a list of records as an array, each
// written by the to_json of its own type (found by argument-dependent
// lookup), and a field that is written only when its value is set.
#pragma once

#include <iterator>
#include <optional>
#include <type_traits>

namespace util {

template <class Range>
auto json_array(const Range& items) {
  using Json = std::remove_cvref_t<decltype(to_json(*std::begin(items)))>;
  Json out = Json::array();
  for (const auto& item : items) out.push_back(to_json(item));
  return out;
}

template <class Json, class T>
void put_opt(Json& j, const char* key, const std::optional<T>& v) {
  if (v) j[key] = *v;
}

}  // namespace util
